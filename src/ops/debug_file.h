#pragma once
// The file that receives the debug block: created anew (or truncated) for writing only, held
// against every other program that holds it (a lock on POSIX, an open handle on Windows),
// written one byte at a time so that each byte is in the file as soon as it has arrived and a
// failure is seen at the byte that caused it.

#include <cstdint>
#include <string>

#include "platform/platform_file.h"

class DebugFile {
public:
    DebugFile() = default;
    DebugFile(const DebugFile&) = delete;
    DebugFile& operator=(const DebugFile&) = delete;
    ~DebugFile() { Close(); }

    // False when the file cannot be created or truncated, or another program holds a lock on
    // it; an existing file that is locked keeps its contents.
    bool Create(const std::string& path);
    bool WriteByte(uint8_t byte);
    // False when the system reports a failure of the last writes only at closing.
    bool Close();

    // The bytes written so far: the file position.
    uint64_t Position() const { return m_position; }
    // "path: reason" of the latest failure, "" when none.
    const std::string& LastError() const { return m_lastError; }

private:
    void Fail(const std::string& reason);

    PlatformFile m_file;
    uint64_t m_position = 0;
    std::string m_path;
    std::string m_lastError;
};
