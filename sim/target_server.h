// SPDX-License-Identifier: MIT
#pragma once
// The target on its line: the application until a wake-up, then the bootloader until a jump.
// One poll() loop reads the pty as soon as bytes come (so the rate read with them is the one
// they were sent at), and sleeps until the next byte is due when nothing else happens.

#include <deque>
#include <optional>
#include <string>

#include "adapter_echo.h"
#include "bootloader.h"
#include "direction_line.h"
#include "event_log.h"
#include "fault_plan.h"
#include "frame_reader.h"
#include "line_pacing.h"
#include "options.h"
#include "pseudo_terminal.h"
#include "wake_detector.h"

class TargetServer {
public:
    // `direction`: the host adapter's transmitter enable, when the host switches it.
    TargetServer(const TargetOptions& options, PseudoTerminal& pty, EventLog& log,
                 DirectionLine& direction);

    // Serves until `stopFd` (a signalfd) is readable or the target hangs up on purpose.
    // False when the pty fails, with the reason in `error`.
    bool Serve(int stopFd, std::string* error);

    const Bootloader& Loader() const { return m_loader; }

private:
    enum class Mode { Application, Bootloader };

    std::optional<Clock::time_point> NextDeadline(bool outputBlocked) const;
    bool ReadLine(std::string* error);
    void OnRateChange();
    void OnLineDrained();
    void ReleaseHeldHostOutput(Clock::time_point now);
    // False when the host's transmitter was off for some of the byte's time: it never reached
    // the bus, and its echo does not come back either.
    bool ReachesTheBus(const LineByte& byte);
    // What the host hears of a byte the target sends: it collides while the host drives.
    std::optional<uint8_t> HeardByHost(uint8_t value, Clock::time_point start,
                                       Clock::time_point end);
    void OnByte(LineByte byte);
    void OnWake(const WakeUp& wake);
    void OnFrame(const ReceivedFrame& frame, Clock::time_point arrival);
    // Frame-level faults that strike before the bootloader hears the frame; true when one did.
    bool LineTakesFrame(unsigned number, Clock::time_point arrival);
    void SendAnswer(const Answer& answer, unsigned frameNumber, Clock::time_point frameEnd);
    // The receiver while the bootloader is busy with a frame; false when `byte` is lost.
    bool ReceiverTakes(const LineByte& byte);
    void EndBusyLosses();
    // Checks the rules for two frames in flight, for the frame that began at `start`.
    void CheckFramesInFlight(uint8_t code, Clock::time_point start);
    bool OverlapsFrames() const;
    void CheckForStall();
    void OnStall();
    void Freeze();
    // A rate switch that no check confirmed, or a switched line quiet too long: back to 9600.
    void CheckRateIdle(Clock::time_point now);
    void RateBackToBase();
    std::optional<Clock::time_point> RateIdleDeadline() const;

    const TargetOptions& m_options;
    PseudoTerminal& m_pty;
    EventLog& m_log;
    FaultPlan m_faults;
    Bootloader m_loader;
    WakeDetector m_wake;
    FrameReader m_reader;
    InputLine m_input;
    OutputLine m_output;
    AdapterEcho m_echo;
    DirectionLine& m_direction;
    Mode m_mode = Mode::Application;
    bool m_babbling = false;
    bool m_hungUp = false;
    bool m_frozen = false;
    Clock::time_point m_lineQuietAt{};  // when a read last found the line empty
    uint32_t m_rate = 0;                // the host's setting as last seen
    RateSet m_sentAt;                   // the rates what comes in now may have been sent at
    bool m_rateChanged = false;
    std::optional<Clock::time_point> m_releaseAt;
    enum class RateState { Base, Unconfirmed, Confirmed };
    RateState m_rateState = RateState::Base;
    bool m_rateEverSwitched = false;
    Clock::time_point m_rateQuietSince{};  // the end of the last frame heard

    // With --real-time, the bootloader handles a frame (programs a page, replies) until then.
    // Without two frames in flight it does not read the line meanwhile: its receiver holds
    // two bytes, and the rest are lost, as on the chip.
    Clock::time_point m_busyUntil{};
    unsigned m_heldWhileBusy = 0;
    unsigned m_lostWhileBusy = 0;
    Clock::time_point m_frameStartedAt{};
    // When the bootloader was done with the last frame (its reply sent): a frame that starts
    // more than the stall limit later follows no clean end.
    Clock::time_point m_answeredAt{};
    uint8_t m_frameCode = 0;  // of the frame being answered
    struct InFlight {
        uint8_t code;
        Clock::time_point repliedAt;  // the reply's last byte has left the target
    };
    std::deque<InFlight> m_inFlight;
    bool m_sendingDebugBlock = false;
};
