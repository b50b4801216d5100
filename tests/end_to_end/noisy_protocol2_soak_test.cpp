// SPDX-License-Identifier: MIT
// Seeded uploads through bad lines to our bootloader: pages by number, a checksum before the
// jump, a faster line.
#include <gtest/gtest.h>

#include "virtual_target_soak.h"

namespace {

// Ours at the rate every bootloader takes, and at the fastest rate the host picks, where the
// line's faults strike as well and the target goes back to 9600 after 500 ms without a frame.
TEST(NoisyLine, NoUploadToOurBootloaderReportsAWrongFlashAsSuccess) {
    SoakThroughEachLine(
        {"2 (our tag), frames at 9600", {"--protocol", "2"}, {"--frame-baud", "9600"}, 100});
}

TEST(NoisyLine, NoUploadToOurBootloaderAtItsFastestRateReportsAWrongFlashAsSuccess) {
    SoakThroughEachLine({"2 (our tag), frames at the fastest rate", {"--protocol", "2"}, {}, 100});
}

}  // namespace
