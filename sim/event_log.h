// SPDX-License-Identifier: MIT
#pragma once
// The event log (--log, one event a line, flushed at once) and the violation reports on stderr.
// The line formats are listed in --help; tests match on them.

#include <cstdio>
#include <string>

class EventLog {
public:
    EventLog() = default;
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // No path: events are only counted. False when the file cannot be created.
    bool Open(const std::string& path);
    void Event(const std::string& line);
    // The host broke the protocol: one line on stderr and one in the log.
    void Violation(const std::string& text);
    unsigned Violations() const { return m_violations; }

private:
    std::FILE* m_file = nullptr;
    unsigned m_violations = 0;
};
