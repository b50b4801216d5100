// SPDX-License-Identifier: MIT
#include "event_log.h"

EventLog::~EventLog() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

bool EventLog::Open(const std::string& path) {
    if (path.empty()) {
        return true;
    }
    m_file = std::fopen(path.c_str(), "w");
    return m_file != nullptr;
}

void EventLog::Event(const std::string& line) {
    if (m_file != nullptr) {
        std::fprintf(m_file, "%s\n", line.c_str());
        std::fflush(m_file);
    }
}

void EventLog::Violation(const std::string& text) {
    ++m_violations;
    std::fprintf(stderr, "zentrik-target: violation: %s\n", text.c_str());
    std::fflush(stderr);
    Event("violation " + text);
}
