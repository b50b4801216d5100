// SPDX-License-Identifier: MIT
#pragma once
// The file that receives the debug block, written one byte at a time so that a failure is
// seen at the byte that caused it. The bytes go to a temporary beside the file, which takes
// its place only at Commit: a download that fails or is dropped leaves an older file as it
// was. A device or a pipe (/dev/stdout) is written as the bytes arrive.

#include <cstdint>
#include <string>

#include "platform/output_file.h"

class DebugFile {
public:
    DebugFile() = default;
    DebugFile(const DebugFile&) = delete;
    DebugFile& operator=(const DebugFile&) = delete;
    ~DebugFile() { Discard(); }

    // False when the file cannot be written (a folder, no right to write it, no such folder)
    // or another program holds it; the older file keeps its contents.
    bool Create(const std::string& path);
    bool WriteByte(uint8_t byte);
    // Puts the bytes in place of the older file; false when that or the last writes fail.
    bool Commit();
    // Drops the bytes; the older file stays as it was.
    void Discard() { m_file.Discard(); }

    // The bytes written so far.
    uint64_t Position() const { return m_position; }
    // An older file of that name was there before Create.
    bool ReplacesExisting() const { return m_file.ReplacesExisting(); }
    // Written straight to a device or a pipe, so what went out stays out.
    bool WritesThrough() const { return m_file.WritesThrough(); }
    const std::string& Path() const { return m_path; }
    // "path: reason" of the latest failure, "" when none.
    const std::string& LastError() const { return m_lastError; }

private:
    void Fail(const std::string& reason);

    OutputFile m_file;
    uint64_t m_position = 0;
    std::string m_path;
    std::string m_lastError;
};
