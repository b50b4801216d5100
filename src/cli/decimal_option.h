// SPDX-License-Identifier: MIT
#pragma once
// A number typed by a user: decimal digits only, leading zeros allowed and still decimal.
// "010" is ten, never eight; "0x10", "+5" and "1e2" are usage errors, not other numbers.

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

CLI::Option* AddDecimalOption(CLI::App& command, const std::string& name,
                              const std::string& description, unsigned min, unsigned max,
                              std::function<void(unsigned)> store);
