#pragma once
// A file read into memory in one piece, or written so that it is replaced only when complete.

#include <cstddef>
#include <cstdint>
#include <string>

// False with a reason for a file that cannot be read, is no regular file, is held by a
// program that locks it for writing, or is larger than `maxBytes`.
bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& contents,
                   std::string& reason);

// Writes a temporary file beside `path` and renames it into place, so `path` holds either
// its old contents or all of `data`; a symlink is written through to the file it names.
// False with a reason, leaving `path` and its folder as they were, also when `path` exists
// and is not a regular file.
bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, std::string& reason);
