// SPDX-License-Identifier: MIT
#pragma once
// The tables of the JSON objects zentrik-cli prints in docs/cli.md, as the tests hold them to it.

#include <map>
#include <set>
#include <string>

// "event" or "event/variant" (as "result/dump" for "| `result` (dump) |") -> the keys that its
// row names in backticks, leaving out what stands in parentheses.
std::map<std::string, std::set<std::string>> DocumentedJsonKeys();
