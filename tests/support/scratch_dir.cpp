#include "support/scratch_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "support/file_contents.h"

ScratchDir::ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zentrik-scratch-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch folder " + pattern + ": " +
                                 std::strerror(errno));
    }
    m_dir = pattern;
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
