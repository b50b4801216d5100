// SPDX-License-Identifier: MIT
#pragma once
// Makes `dir` the working directory while it lives, so that a program run in the meantime
// writes its default output there.

#include <filesystem>
#include <string>

class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& dir) : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDirectory() { std::filesystem::current_path(m_old); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path m_old;
};
