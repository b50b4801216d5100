// SPDX-License-Identifier: MIT
#pragma once
// A file opened through the platform's own calls, for the image and the debug file: kept from
// the other programs that write it in the way each platform knows (flock on POSIX, share modes
// on Windows) and told apart from folders, devices and pipes. Every failure is a result with
// the system's reason; the callers name the file.

#include <cstddef>
#include <cstdint>
#include <string>

class PlatformFile {
public:
    PlatformFile() = default;
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;
    ~PlatformFile() { Close(); }

    // An existing regular file, to read: other readers may share it, a program that holds it
    // for writing may not ("held by another program").
    bool OpenToRead(const std::string& path, std::string& reason);
    // To write, created when missing, held against every other program. What it holds stays
    // until Truncate, so a file that another program holds keeps its contents. A device or a
    // pipe with a reader is accepted.
    bool OpenToWrite(const std::string& path, std::string& reason);
    // A file that does not exist yet, to write; false with `exists` set when the name is taken.
    bool CreateNew(const std::string& path, bool& exists, std::string& reason);
    // An existing file that a new one is about to replace, left as it is: opened for writing,
    // so that a file the user may not write is refused, and refused while another program holds
    // it for writing ("held by another program"). Others that replace it may share it.
    bool OpenToReplace(const std::string& path, std::string& reason);
    // Gives this file the permissions of `original` (its mode bits on POSIX; on Windows a new
    // file takes its folder's, as the one it replaces did).
    bool TakePermissionsOf(const PlatformFile& original, std::string& reason);

    // Up to `size` bytes, fewer only at the end (0 there); -1 with a reason on an error.
    long Read(uint8_t* buffer, size_t size, std::string& reason);
    // All of `data`, or false with a reason.
    bool Write(const uint8_t* data, size_t size, std::string& reason);
    // Empties a regular file; a device or a pipe has nothing to truncate.
    bool Truncate(std::string& reason);
    // False with a reason when the system reports a failure of the last writes only now.
    bool Close(std::string* reason = nullptr);

    bool IsOpen() const { return m_handle != kClosed; }

private:
    static constexpr intptr_t kClosed = -1;

    intptr_t m_handle = kClosed;
};

// What a path names, as the platform tells it: a device name such as NUL is no file on
// Windows whatever its extension. A path that cannot be looked at is Missing: opening it
// says why.
enum class PathKind { Missing, RegularFile, Folder, Other };
PathKind KindOfPath(const std::string& path);

// Puts `from` in the place of `to` in one step, replacing the file `to` names.
bool ReplaceByRename(const std::string& from, const std::string& to, std::string& reason);

// Removes a file now, also one this program holds open (it goes when the program ends). Safe
// in a signal handler: no allocation, no lock.
void RemoveFileAtOnce(const char* path) noexcept;
