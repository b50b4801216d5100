#pragma once
// A file read into memory in one piece, or written so that it is replaced only when complete.

#include <cstddef>
#include <cstdint>
#include <string>

// False with a reason for a file that cannot be read or is larger than `maxBytes`.
bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& contents,
                   std::string& reason);

// Writes a temporary file beside `path` and renames it into place, so `path` holds either
// its old contents or all of `data`. False with a reason, leaving `path` and its folder as
// they were; `reason` is then the system's error text.
bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, std::string& reason);
