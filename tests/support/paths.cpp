// SPDX-License-Identifier: MIT
#include "support/paths.h"

#include <cstdlib>
#include <filesystem>

namespace test_paths {

std::string SourceDir() {
    return ZENTRIK_SOURCE_DIR;
}

std::string ArtefactDir() {
    const char* fromEnv = std::getenv("ZENTRIK_ARTEFACT_DIR");
    const std::string dir = fromEnv != nullptr ? fromEnv : ZENTRIK_BINARY_DIR "/artefacts";
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace test_paths
