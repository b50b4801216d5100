#include "ops/debug_file.h"

bool DebugFile::Create(const std::string& path) {
    Close();
    m_path = path;
    m_position = 0;
    m_lastError.clear();
    // Emptied only once it is held: a file that another program holds keeps its contents.
    std::string reason;
    if (!m_file.OpenToWrite(path, reason) || !m_file.Truncate(reason)) {
        Fail(reason);
        m_file.Close();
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

bool DebugFile::Close() {
    std::string reason;
    if (!m_file.Close(&reason)) {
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
