// SPDX-License-Identifier: MIT
// Win32 side of PlatformFile: CreateFileA with share modes for the holds (shared with readers
// to read, with nobody to write), GetFileType for what kind of file it is.

#include <windows.h>

#include <algorithm>

#include "platform/platform_file.h"
#include "platform/win32/system_message.h"

namespace {

// ReadFile and WriteFile take 32-bit counts.
constexpr size_t kMaxTransfer = 1u << 30;

HANDLE Handle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Why CreateFileA refused `path`, in the words the POSIX side uses where they mean the same.
std::string OpenFailure(const std::string& path, DWORD code) {
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
        return "held by another program";
    }
    if (code == ERROR_ACCESS_DENIED && IsFolder(path)) {
        return "is a folder, not a file";
    }
    return SystemMessage(code);
}

}  // namespace

bool PlatformFile::OpenToRead(const std::string& path, std::string& reason) {
    Close();
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = OpenFailure(path, GetLastError());
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(handle);
    // A console, a port or a pipe opens like a file; only a disk file holds an image.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        reason = "not a regular file";
        Close();
        return false;
    }
    return true;
}

bool PlatformFile::OpenToWrite(const std::string& path, std::string& reason) {
    Close();
    // OPEN_ALWAYS rather than CREATE_ALWAYS: see Truncate.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = OpenFailure(path, GetLastError());
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(handle);
    return true;
}

bool PlatformFile::CreateNew(const std::string& path, bool& exists, std::string& reason) {
    Close();
    // Deletion shared: a program that must end at once removes its unfinished file first.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        reason = OpenFailure(path, code);
        return false;
    }
    exists = false;
    m_handle = reinterpret_cast<intptr_t>(handle);
    return true;
}

bool PlatformFile::OpenToReplace(const std::string& path, std::string& reason) {
    Close();
    // Shared with everyone but a writer of ours, which shares with nobody; a read-only file
    // refuses the write access.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = OpenFailure(path, GetLastError());
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(handle);
    return true;
}

// A new file inherits the access rules of its folder, the ones the file it replaces had
// unless someone set its own: there is nothing to copy that a user relies on.
bool PlatformFile::TakePermissionsOf(const PlatformFile&, std::string&) {
    return true;
}

long PlatformFile::Read(uint8_t* buffer, size_t size, std::string& reason) {
    size_t filled = 0;
    while (filled < size) {
        DWORD got = 0;
        const DWORD wanted = static_cast<DWORD>(std::min(size - filled, kMaxTransfer));
        if (!ReadFile(Handle(m_handle), buffer + filled, wanted, &got, nullptr)) {
            reason = SystemMessage(GetLastError());
            return -1;
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    return static_cast<long>(filled);
}

bool PlatformFile::Write(const uint8_t* data, size_t size, std::string& reason) {
    size_t done = 0;
    while (done < size) {
        DWORD written = 0;
        const DWORD wanted = static_cast<DWORD>(std::min(size - done, kMaxTransfer));
        if (!WriteFile(Handle(m_handle), data + done, wanted, &written, nullptr)) {
            reason = SystemMessage(GetLastError());
            return false;
        }
        if (written == 0) {
            reason = SystemMessage(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}

bool PlatformFile::Truncate(std::string& reason) {
    if (GetFileType(Handle(m_handle)) != FILE_TYPE_DISK) {
        return true;
    }
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(Handle(m_handle), start, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(Handle(m_handle))) {
        reason = SystemMessage(GetLastError());
        return false;
    }
    return true;
}

bool PlatformFile::Close(std::string* reason) {
    if (!IsOpen()) {
        return true;
    }
    const bool closed = CloseHandle(Handle(m_handle)) != 0;
    m_handle = kClosed;
    if (!closed && reason != nullptr) {
        *reason = SystemMessage(GetLastError());
    }
    return closed;
}

PathKind KindOfPath(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return PathKind::Folder;
    }
    // Opened without access rights, which a device such as NUL or COM1 allows too: only the
    // handle tells a disk file from a device.
    const HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return PathKind::Missing;
    }
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_DISK ? PathKind::RegularFile : PathKind::Other;
}

bool ReplaceByRename(const std::string& from, const std::string& to, std::string& reason) {
    // Without the flag an existing `to` refuses the move.
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        reason = SystemMessage(GetLastError());
        return false;
    }
    return true;
}

void RemoveFileAtOnce(const char* path) noexcept {
    DeleteFileA(path);
}
