// SPDX-License-Identifier: MIT
// Seeded uploads through bad lines to a tagless bootloader: the frames every bootloader takes.
#include <gtest/gtest.h>

#include "virtual_target_soak.h"

namespace {

TEST(NoisyLine, NoUploadToATaglessBootloaderReportsAWrongFlashAsSuccess) {
    SoakThroughEachLine({"1 (no tag)", {}, {}, 200});
}

}  // namespace
