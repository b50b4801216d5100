// SPDX-License-Identifier: MIT
#pragma once
// Every file the programs write for the user (page images, the debug block, a flash dump) goes
// through here, so that a failure half-way never destroys what the file held: the bytes go to
// a temporary beside it, which takes its place only once it is complete, with its permissions.
// A symlink stays a link and is written through to the file it names, also one that does not
// exist yet.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform_file.h"

class OutputFile {
public:
    // What a path that names a device or a pipe gets: refused, or written as it is (it cannot
    // be replaced, and what went to it cannot be taken back).
    enum class Devices { Refuse, WriteThrough };

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Discard(); }

    // False with a reason for a folder, a device (unless accepted), a file that may not be
    // written or that another program holds, or a folder that takes no new file.
    bool Open(const std::string& path, Devices devices, std::string& reason);
    bool Write(const uint8_t* data, size_t size, std::string& reason);
    // Puts the complete file in place; false with a reason, the old file as it was.
    bool Commit(std::string& reason);
    // Drops what was written; the old file stays as it was. Nothing happens when not open.
    void Discard();

    bool IsOpen() const { return m_file.IsOpen(); }
    // A file (or link) of that name was there before: Commit replaces it.
    bool ReplacesExisting() const { return m_original.IsOpen(); }
    // Writes go straight to a device or a pipe.
    bool WritesThrough() const { return m_writesThrough; }

private:
    bool OpenTemporary(std::string& reason);

    PlatformFile m_file;      // the temporary, or the device written through
    PlatformFile m_original;  // the file to replace, held until it is replaced
    std::string m_target;     // where the links lead
    std::string m_temporary;  // "" when writing through
    int m_unfinished = -1;    // where RemoveUnfinishedOutputFiles finds the temporary
    bool m_writesThrough = false;
};

// For a program that must end at once, from a signal handler too: removes every temporary
// still being written, so that nothing is left beside the files it would have replaced.
void RemoveUnfinishedOutputFiles() noexcept;

// The whole of `data` in place of `path`, through an OutputFile that refuses devices.
bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, std::string& reason);
