// SPDX-License-Identifier: MIT
#include "support/scratch_dir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "support/file_contents.h"

namespace {

// Names are drawn at random; one that exists already (another test's) is passed over.
constexpr int kNameAttempts = 16;

}  // namespace

ScratchDir::ScratchDir() {
    thread_local std::mt19937 random{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::error_code error;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "zentrik-scratch-%08x", static_cast<unsigned>(random()));
        const std::filesystem::path dir = base / name;
        if (std::filesystem::create_directory(dir, error)) {
            m_dir = dir.generic_string();
            return;
        }
        if (error) {
            break;
        }
    }
    throw std::runtime_error("cannot create a scratch folder in " + base.string() + ": " +
                             (error ? error.message() : "every name tried exists"));
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

std::string ScratchDir::Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = Path(name);
    WriteBytes(path, bytes);
    return path;
}

std::string ScratchDir::Write(const std::string& name, const std::string& text) const {
    const std::string path = Path(name);
    WriteText(path, text);
    return path;
}

std::vector<std::string> ScratchDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
