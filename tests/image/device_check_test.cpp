// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "ops/device_check.h"

namespace {

TEST(DeviceCheck, NamesTheDevicesAsTheLabelAndAsAvrGccDo) {
    const struct {
        const char* name;
        std::optional<uint8_t> code;
    } cases[] = {
        {"mega8", 0x62},
        {"atmega8", 0x62},
        {"ATmega8A", 0x62},
        {"MEGA8", 0x62},
        {"mega8515", 0x63},
        {"atmega8515", 0x63},
        {"mega8535", 0x64},
        {"atmega8535", 0x64},
        {"mega16", 0x82},
        {"atmega16a", 0x82},
        {"mega32", 0x91},
        {"atmega32", 0x91},
        {"atmega328p", std::nullopt},
        {"mega88", std::nullopt},
        {"mega", std::nullopt},
        {"m8", std::nullopt},
        {"", std::nullopt},
        {"atmega8 ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceCodeForName(c.name), c.code) << '"' << c.name << '"';
    }
    EXPECT_EQ(DeviceNames(), "mega8, mega8515, mega8535, mega16, mega32");
}

TEST(DeviceCheck, RefusesAnImageForAnotherDeviceThanTheOneThatAnswered) {
    const struct {
        const char* builtFor;
        const char* expected;
        uint8_t code;
        std::string mismatch;
    } cases[] = {
        {"", "", 0x91, ""},
        {"atmega32", "", 0x91, ""},
        {"atmega32a", "mega32", 0x91, ""},
        {"", "ATmega8", 0x62, ""},
        {"atmega8", "", 0x91, "fw.elf is built for the atmega8; the target is a mega32"},
        {"atmega328p", "", 0x62, "fw.elf is built for the atmega328p; the target is a mega8"},
        {"atmega8", "", 0x45,
         "fw.elf is built for the atmega8; the target is a device of code 0x45"},
        {"", "mega8", 0x63, "fw.elf is for the mega8 (--expect); the target is a mega8515"},
        // The file's own word comes first: it says what the image is.
        {"atmega16", "mega8", 0x62, "fw.elf is built for the atmega16; the target is a mega8"},
        {"atmega16", "mega8", 0x82, "fw.elf is for the mega8 (--expect); the target is a mega16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.builtFor) + " / " + c.expected);
        EXPECT_EQ(DeviceMismatch("fw.elf", c.builtFor, c.expected, c.code), c.mismatch);
    }
}

TEST(DeviceCheck, RefusesBeforeAnyTargetAnswersWhenTheFileAndTheExpectationDisagree) {
    EXPECT_EQ(ExpectationMismatch("fw.elf", "atmega8", "mega32"),
              "fw.elf is built for the atmega8, not for the mega32 (--expect)");
    EXPECT_EQ(ExpectationMismatch("fw.elf", "atmega8a", "MEGA8"), "");
    EXPECT_EQ(ExpectationMismatch("fw.elf", "", "mega32"), "");
    EXPECT_EQ(ExpectationMismatch("fw.elf", "atmega8", ""), "");
}

}  // namespace
