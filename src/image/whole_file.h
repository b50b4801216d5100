// SPDX-License-Identifier: MIT
#pragma once
// A file read into memory in one piece, or written so that it is replaced only when complete
// (ReplaceFile, in the file layer).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/output_file.h"

// False with a reason for a file that cannot be read, is no regular file, is held by a
// program that locks it for writing, or is larger than `maxBytes`.
bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& contents,
                   std::string& reason);
