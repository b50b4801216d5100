// SPDX-License-Identifier: MIT
// The direction layer against a device that records what is done to it: the line's level
// around each write, the driver's mode where it is granted, and a device without the line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "link/direction_control.h"

namespace {

using Events = std::vector<std::string>;

class RecordingLine final : public LineDevice {
public:
    RecordingLine(Events* events, bool driverGrants, bool hasModemLines)
        : m_events(*events), m_driverGrants(driverGrants), m_hasModemLines(hasModemLines) {}
    std::string LowLatency() const override { return ""; }
    std::string LostHint() const override { return ""; }
    bool CheckSerialLine(PortFailure*) override { return true; }
    bool ApplyLineSettings(const LineSettings&, PortFailure*) override {
        m_events.push_back("settings");
        return true;
    }
    bool ApplyReadWait(ReadWait, PortFailure*) override { return true; }
    bool Write(std::span<const uint8_t> bytes, size_t* taken, PortFailure*) override {
        m_events.push_back("write " + std::to_string(bytes.size()));
        *taken = bytes.size();
        return true;
    }
    bool ReadByte(uint8_t*, ReadWait, PortFailure*) override { return false; }
    bool SetModemLine(ModemLine line, bool active, PortFailure* failure) override {
        if (!m_hasModemLines) {
            failure->reason = "Inappropriate ioctl for device";
            return false;
        }
        m_events.push_back(std::string(line == ModemLine::Rts ? "rts " : "dtr ") +
                           (active ? "1" : "0"));
        return true;
    }
    bool SetDriverDirection(const DirectionControl& control, std::string* said) override {
        m_events.push_back(control.line ? "driver on" : "driver off");
        *said = m_driverGrants ? "granted" : "no RS-485 mode";
        return m_driverGrants;
    }
    bool DrainOutput(PortFailure*) override {
        m_events.push_back("drain");
        return true;
    }

private:
    Events& m_events;
    bool m_driverGrants;
    bool m_hasModemLines;
};

const std::vector<uint8_t> kFrame = {0x01, 0x4A, 0x00, 0x4A};

// The host's own switching: the transmitter on before the frame, off only once its last stop
// bit has left (the drain), and at receive between frames and after new line settings.
TEST(DirectionControl, TheHostSwitchesTheLineAroundEachFrame) {
    const struct {
        const char* what;
        DirectionControl control;
        Events events;
    } cases[] = {
        {"rts",
         {ModemLine::Rts, true, 0, 0},
         {"driver on", "rts 0", "rts 1", "write 4", "drain", "rts 0", "settings", "rts 0"}},
        {"dtr-low",
         {ModemLine::Dtr, false, 0, 0},
         {"driver on", "dtr 1", "dtr 0", "write 4", "drain", "dtr 1", "settings", "dtr 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Events events;
        PortFailure failure;
        const std::unique_ptr<LineDevice> line = WithDirectionControl(
            std::make_unique<RecordingLine>(&events, false, true), c.control, &failure);
        ASSERT_NE(line, nullptr) << failure.reason;
        size_t taken = 0;
        ASSERT_TRUE(line->Write(kFrame, &taken, &failure));
        EXPECT_EQ(taken, kFrame.size());
        ASSERT_TRUE(line->ApplyLineSettings(TargetLine(9600), &failure));
        EXPECT_EQ(events, c.events);
        const std::vector<std::string> notes = line->TakeNotes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("the host switches"), std::string::npos) << notes[0];
        EXPECT_NE(notes[0].find("no RS-485 mode"), std::string::npos) << notes[0];
    }
}

// The transmitter stays on for the delays, and never goes off before the frame's last stop
// bit can have left the wire, whatever the drain said: 132 bytes at 9600 baud take 137.5 ms.
TEST(DirectionControl, TheTransmitterStaysOnForTheFrameAndTheDelays) {
    const struct {
        const char* what;
        int before;
        int after;
        size_t bytes;
        int atLeastMs;
    } cases[] = {
        {"the delays", 30, 30, 4, 60},
        {"a page frame's time on the wire", 0, 0, 132, 137},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Events events;
        PortFailure failure;
        const std::unique_ptr<LineDevice> line =
            WithDirectionControl(std::make_unique<RecordingLine>(&events, false, true),
                                 {ModemLine::Rts, true, c.before, c.after}, &failure);
        ASSERT_NE(line, nullptr);
        ASSERT_TRUE(line->ApplyLineSettings(TargetLine(9600), &failure));
        const std::vector<uint8_t> frame(c.bytes, 0x55);
        size_t taken = 0;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(line->Write(frame, &taken, &failure));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.atLeastMs));
    }
}

// Where the driver switches the transmitter, the host touches no line, asks again after new
// line settings (Windows ends its toggle there) and turns the mode off at close.
TEST(DirectionControl, ADriverThatGrantsItsModeSwitchesAlone) {
    Events events;
    PortFailure failure;
    std::unique_ptr<LineDevice> line =
        WithDirectionControl(std::make_unique<RecordingLine>(&events, true, true),
                             {ModemLine::Rts, true, 0, 0}, &failure);
    ASSERT_NE(line, nullptr);
    size_t taken = 0;
    ASSERT_TRUE(line->Write(kFrame, &taken, &failure));
    ASSERT_TRUE(line->ApplyLineSettings(TargetLine(9600), &failure));
    EXPECT_EQ(line->TakeNotes(), std::vector<std::string>{"direction: granted"});
    line.reset();
    EXPECT_EQ(events, (Events{"driver on", "write 4", "settings", "driver on", "driver off"}));
}

TEST(DirectionControl, ADeviceWithoutTheLineIsRefusedWithItsReason) {
    Events events;
    PortFailure failure;
    EXPECT_EQ(WithDirectionControl(std::make_unique<RecordingLine>(&events, false, false),
                                   {ModemLine::Rts, true, 0, 0}, &failure),
              nullptr);
    EXPECT_EQ(failure.reason,
              "cannot drive RTS for the adapter's direction: Inappropriate ioctl for device");
}

}  // namespace
