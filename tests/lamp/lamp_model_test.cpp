// SPDX-License-Identifier: MIT
// The flash rules that both toolkits' lamps follow, on a control that records what it is
// asked to do instead of drawing; the toolkits' own tests check the timers and the pixels.
#include "lamp/lamp_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingLamp : public LampModel {
public:
    std::vector<std::string> calls;

private:
    void Redraw() override {
        calls.push_back("draw " + std::to_string(m_nRow) + "," + std::to_string(m_nState) + "," +
                        std::to_string(m_nOffset));
    }
    void StartFlashTimer(unsigned milliseconds) override {
        calls.push_back("start " + std::to_string(milliseconds));
    }
    void StopFlashTimer() override { calls.push_back("stop"); }
};

using Calls = std::vector<std::string>;

TEST(LampModel, NewLampIsDarkRedRoundAndSetLampDrawsAtOnce) {
    RecordingLamp lamp;
    EXPECT_EQ(lamp.CurrentCell(), (lamp::Cell{16, 0}));
    EXPECT_FALSE(lamp.m_bFlashing);
    lamp.SetLamp(LampCodes::LampRowBlue, LampCodes::LampLit, LampCodes::LampSquare);
    EXPECT_EQ(lamp.m_nState, LampCodes::LampLit);
    EXPECT_EQ(lamp.CurrentCell(), (lamp::Cell{0, 112}));
    EXPECT_EQ(lamp.calls, (Calls{"draw 48,0,64"}));
}

TEST(LampModel, FlashIsBrightNowAndDarkWhenItsTimerFires) {
    struct Case {
        const char* what;
        int startState;
    };
    // A grey lamp flashed ends dark, not grey.
    for (const Case& c : {Case{"dark", LampCodes::LampDark}, Case{"grey", LampCodes::LampGrey}}) {
        RecordingLamp lamp;
        lamp.SetLamp(LampCodes::LampRowGreen, c.startState, LampCodes::LampRound);
        lamp.calls.clear();
        lamp.Flash(100);
        EXPECT_TRUE(lamp.m_bFlashing) << c.what;
        EXPECT_EQ(lamp.m_nState, LampCodes::LampLit) << c.what;
        lamp.OnFlashTimer();
        EXPECT_FALSE(lamp.m_bFlashing) << c.what;
        EXPECT_EQ(lamp.m_nState, LampCodes::LampDark) << c.what;
        EXPECT_EQ(lamp.calls, (Calls{"draw 16,0,0", "start 100", "draw 16,1,0", "stop"})) << c.what;
    }
}

TEST(LampModel, FlashWhileFlashingRestartsThePeriod) {
    RecordingLamp lamp;
    lamp.Flash(100);
    lamp.Flash(100);
    EXPECT_EQ(lamp.calls, (Calls{"draw 0,0,0", "start 100", "stop", "draw 0,0,0", "start 100"}));
    EXPECT_TRUE(lamp.m_bFlashing);
}

// The running timer still takes the lamp dark, in the picture set meanwhile.
TEST(LampModel, SetLampDuringAFlashShowsAtOnceAndTheFlashStillEndsDark) {
    RecordingLamp lamp;
    lamp.Flash(100);
    lamp.SetLamp(LampCodes::LampRowYellow, LampCodes::LampGrey, LampCodes::LampSquare);
    lamp.OnFlashTimer();
    EXPECT_EQ(lamp.calls,
              (Calls{"draw 0,0,0", "start 100", "draw 32,2,64", "draw 32,1,64", "stop"}));
    EXPECT_EQ(lamp.m_nState, LampCodes::LampDark);
}

}  // namespace
