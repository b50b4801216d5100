// SPDX-License-Identifier: MIT
#pragma once
// A fresh folder of a test's own, removed with everything in it when the test ends.

#include <string>
#include <vector>

#include "support/bytes.h"

class ScratchDir {
public:
    ScratchDir();  // throws std::runtime_error when no folder can be made
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return m_dir; }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // Creates the file `name` in the folder with these contents; its path.
    std::string Write(const std::string& name, const Bytes& bytes) const;
    std::string Write(const std::string& name, const std::string& text) const;
    std::vector<std::string> Names() const;  // what the folder holds, sorted

private:
    std::string m_dir;
};
