// SPDX-License-Identifier: MIT
#include "platform/output_file.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A clash means another writer picked the same name at the same moment; a few fresh names
// settle it, and a folder that refuses them all has a problem we report instead.
constexpr int kTemporaryNameAttempts = 8;
// As many links in a row as Linux follows before it gives up.
constexpr int kMaxLinkHops = 40;

std::string TemporaryNameBeside(const std::string& path) {
    thread_local std::mt19937 random{std::random_device{}()};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
    return path + suffix;
}

// The end of the chain of links that starts at `path`, which names nothing yet: where to create
// the file a dangling link points to. Renaming onto the link itself would turn it into a file.
bool FollowLinks(const std::string& path, fs::path& target, std::string& reason) {
    fs::path current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(current, error);
        if (status.type() != fs::file_type::symlink) {
            target = current;
            return true;
        }
        const fs::path link = fs::read_symlink(current, error);
        if (error) {
            reason = error.message();
            return false;
        }
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    reason = std::make_error_code(std::errc::too_many_symbolic_link_levels).message();
    return false;
}

bool Canonical(const std::string& path, fs::path& target, std::string& reason) {
    std::error_code error;
    target = fs::canonical(path, error);
    if (error) {
        reason = error.message();
        return false;
    }
    return true;
}

// The temporaries being written now. A program that has to end at once (a second Ctrl-C)
// removes them on its way out instead of leaving NAME.xxxxxxxx.part beside the user's file.
// Fixed storage, as the removal runs in a signal handler.
struct UnfinishedFile {
    enum State : int { kFree, kBusy, kHeld };
    std::atomic<int> state{kFree};
    char path[4096];
};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");
UnfinishedFile g_unfinished[8];

int RememberUnfinished(const std::string& path) {
    for (size_t i = 0; i < std::size(g_unfinished); ++i) {
        UnfinishedFile& slot = g_unfinished[i];
        int expected = UnfinishedFile::kFree;
        if (path.size() < sizeof slot.path &&
            slot.state.compare_exchange_strong(expected, UnfinishedFile::kBusy)) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.state.store(UnfinishedFile::kHeld);
            return static_cast<int>(i);
        }
    }
    return -1;  // a ninth file at once, or a path that long: it is only left behind
}

// A slot the removal has taken stays taken: the program is ending.
void ForgetUnfinished(int& index) {
    if (index >= 0) {
        int expected = UnfinishedFile::kHeld;
        g_unfinished[index].state.compare_exchange_strong(expected, UnfinishedFile::kFree);
        index = -1;
    }
}

void RemoveQuietly(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

// The system follows the links of an existing path, magic ones too (/dev/stdout to a pipe);
// only a path that names nothing yet needs its chain followed by hand.
bool OutputFile::Open(const std::string& path, Devices devices, std::string& reason) {
    Discard();
    m_writesThrough = false;
    const PathKind kind = KindOfPath(path);
    if (kind == PathKind::Folder) {
        reason = "is a folder, not a file";
        return false;
    }
    if (kind == PathKind::Other) {
        if (devices == Devices::Refuse) {
            reason = "exists and is not a regular file";
            return false;
        }
        m_writesThrough = m_file.OpenToWrite(path, reason);
        return m_writesThrough;
    }
    fs::path target;
    if (!(kind == PathKind::RegularFile ? Canonical(path, target, reason)
                                        : FollowLinks(path, target, reason))) {
        return false;
    }
    m_target = target.string();
    if (kind == PathKind::RegularFile && !m_original.OpenToReplace(m_target, reason)) {
        return false;
    }
    if (!OpenTemporary(reason)) {
        m_original.Close();
        return false;
    }
    return true;
}

bool OutputFile::OpenTemporary(std::string& reason) {
    bool taken = true;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && taken; ++attempt) {
        m_temporary = TemporaryNameBeside(m_target);
        if (m_file.CreateNew(m_temporary, taken, reason)) {
            break;
        }
    }
    if (!m_file.IsOpen()) {
        m_temporary.clear();
        return false;
    }
    m_unfinished = RememberUnfinished(m_temporary);
    // Before the first byte: a private file must never be readable by others, not even while
    // it is being written.
    if (m_original.IsOpen() && !m_file.TakePermissionsOf(m_original, reason)) {
        Discard();
        return false;
    }
    return true;
}

bool OutputFile::Write(const uint8_t* data, size_t size, std::string& reason) {
    return m_file.Write(data, size, reason);
}

bool OutputFile::Commit(std::string& reason) {
    if (!m_file.Close(&reason)) {
        Discard();
        return false;
    }
    if (m_temporary.empty()) {
        return true;
    }
    // Windows refuses to rename onto a file that is still open.
    m_original.Close();
    if (!ReplaceByRename(m_temporary, m_target, reason)) {
        Discard();
        return false;
    }
    ForgetUnfinished(m_unfinished);
    m_temporary.clear();
    return true;
}

void OutputFile::Discard() {
    m_file.Close();
    m_original.Close();
    if (!m_temporary.empty()) {
        RemoveQuietly(m_temporary);
        ForgetUnfinished(m_unfinished);
        m_temporary.clear();
    }
}

void RemoveUnfinishedOutputFiles() noexcept {
    for (UnfinishedFile& slot : g_unfinished) {
        int expected = UnfinishedFile::kHeld;
        if (slot.state.compare_exchange_strong(expected, UnfinishedFile::kBusy)) {
            RemoveFileAtOnce(slot.path);
        }
    }
}

bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, std::string& reason) {
    OutputFile file;
    return file.Open(path, OutputFile::Devices::Refuse, reason) && file.Write(data, size, reason) &&
           file.Commit(reason);
}
