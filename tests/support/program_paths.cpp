// SPDX-License-Identifier: MIT
#include "support/paths.h"

namespace test_paths {

std::string TargetExe() {
    return ZENTRIK_TARGET_EXE;
}
std::string CliExe() {
    return ZENTRIK_CLI_EXE;
}

}  // namespace test_paths
