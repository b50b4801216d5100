// SPDX-License-Identifier: MIT
#include "support/dialog_scratch.h"

#include <cstdlib>
#include <filesystem>

#include "support/file_contents.h"

namespace {

std::string NoSuchPort(int number) {
    return "no-such-port-" + std::to_string(number);
}

}  // namespace

DialogScratch::DialogScratch() {
    for (int number = 1; number <= 4; ++number) {
        MapPort(number, Path(NoSuchPort(number)));
    }
}

std::string DialogScratch::ComEntry(int number) const {
    return "Com " + std::to_string(number) + " (" + Path(NoSuchPort(number)) + ")";
}

std::string DialogScratch::MakeFile(const std::string& name) const {
    const std::filesystem::path path = std::filesystem::path(Path()) / name;
    std::filesystem::create_directories(path.parent_path());
    WriteText(path, "firmware");
    return path.string();
}

void DialogScratch::MapPort(int number, const std::string& device) {
    const std::string variable = "ZENTRIK_COM" + std::to_string(number);
    setenv(variable.c_str(), device.c_str(), 1);
}
