// SPDX-License-Identifier: MIT
#pragma once
// Where the tests find the programs under test, the source tree and their artefact folder.

#include <string>

namespace test_paths {

std::string TargetExe();    // zentrik-target
std::string CliExe();       // zentrik-cli
std::string SourceDir();    // the repository's root
std::string ArtefactDir();  // created on first use; screenshots and such are kept here

}  // namespace test_paths
