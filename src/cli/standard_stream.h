// SPDX-License-Identifier: MIT
#pragma once
// "-" as a file name: standard input for what a command reads, standard output for what it
// writes, byte for byte on every platform.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr char kStandardStream[] = "-";
// How messages name standard input where they would name a file.
constexpr char kStandardInputName[] = "stdin";

// Up to `limit` bytes of standard input, to its end; false with the reason (a read error, more
// than `limit`).
bool ReadStandardInput(size_t limit, std::string* contents, std::string* reason);
// `size` bytes on standard output, flushed; false with the reason.
bool WriteStandardOutput(const uint8_t* bytes, size_t size, std::string* reason);
