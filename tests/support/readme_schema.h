// SPDX-License-Identifier: MIT
#pragma once
// The README's tables of the JSON objects zentrik-cli prints, as the tests hold them to it.

#include <map>
#include <set>
#include <string>

// "event" or "event/variant" (as "result/dump" for "| `result` (dump) |") -> the keys that its
// row names in backticks, leaving out what stands in parentheses.
std::map<std::string, std::set<std::string>> DocumentedJsonKeys();
