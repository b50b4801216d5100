// SPDX-License-Identifier: MIT
#pragma once
// Where a dialog test runs, whatever the toolkit: a scratch folder of its own made the working
// directory ("$temp.bin" and "debug.bin" land there), with Com 1 to Com 4 mapped to paths in
// it that do not exist, so that no dialog test can reach a real serial port.

#include <string>

#include "support/bytes.h"
#include "support/scratch_dir.h"
#include "support/working_directory.h"

class DialogScratch {
public:
    DialogScratch();

    const std::string& Path() const { return m_dir.Path(); }
    std::string Path(const std::string& name) const { return m_dir.Path(name); }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        return m_dir.Write(name, bytes);
    }
    std::string Write(const std::string& name, const std::string& text) const {
        return m_dir.Write(name, text);
    }
    // A file of that name, folders included, holding a few bytes; its full path.
    std::string MakeFile(const std::string& name) const;

    // Com `number` stands for `device` from now on (ZENTRIK_COMn).
    static void MapPort(int number, const std::string& device);
    // The port list's entry for Com `number` as long as the folder maps it.
    std::string ComEntry(int number) const;

private:
    ScratchDir m_dir;
    WorkingDirectory m_inDir{m_dir.Path()};
};
