// SPDX-License-Identifier: MIT
#include "ops/debug_file.h"

bool DebugFile::Create(const std::string& path) {
    Discard();
    m_path = path;
    m_position = 0;
    m_lastError.clear();
    std::string reason;
    if (!m_file.Open(path, OutputFile::Devices::WriteThrough, reason)) {
        Fail(reason);
        return false;
    }
    return true;
}

bool DebugFile::WriteByte(uint8_t byte) {
    std::string reason;
    if (!m_file.Write(&byte, 1, reason)) {
        Fail(reason);
        return false;
    }
    ++m_position;
    return true;
}

bool DebugFile::Commit() {
    std::string reason;
    if (!m_file.Commit(reason)) {
        Fail(reason);
        return false;
    }
    return true;
}

// The first failure is the one to report: a close after a failed write would hide it.
void DebugFile::Fail(const std::string& reason) {
    if (m_lastError.empty()) {
        m_lastError = m_path + ": " + reason;
    }
}
