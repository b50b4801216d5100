// SPDX-License-Identifier: MIT
#pragma once
// Whole files read and written in one call. A file that cannot be read reads as empty; the
// checks that follow are what notice it.

#include <filesystem>
#include <string>

#include "support/bytes.h"

Bytes ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
// Creates the file or replaces what it held.
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);
