// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "dialog/link_choice.h"

namespace {

TEST(LinkChoice, PortNameFromTheComboIndex) {
    EXPECT_EQ(PortNameFromIndex(0), "com1");
    EXPECT_EQ(PortNameFromIndex(2), "com3");
    EXPECT_EQ(PortNameFromIndex(-1), "com256");
}

TEST(LinkChoice, WakeBaudFromTheComboTextAsAtolReadsIt) {
    const struct {
        const char* text;
        uint32_t baud;
    } cases[] = {
        {"9600", 9600}, {"115200", 115200}, {" 38400", 38400}, {"19200 baud", 19200}, {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WakeBaudFromText(c.text), c.baud) << '"' << c.text << '"';
    }
}

}  // namespace
