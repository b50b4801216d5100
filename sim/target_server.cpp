// SPDX-License-Identifier: MIT
#include "target_server.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "deadline_timer.h"
#include "link/frame.h"
#include "link/tag.h"

namespace {

constexpr size_t kReadChunk = 4096;
constexpr auto kHeldAtMost = std::chrono::milliseconds(100);
constexpr size_t kBabbleChunk = 64;
// Unpaced, junk without end still comes no faster than the fastest rate a host sets: any host
// reads faster than that, so it can always empty its input, as on a real line.
constexpr uint32_t kUnpacedBabbleBaud = 115200;
// At a switched rate the bootloader goes back to 9600 after this long without a frame.
constexpr auto kRateIdleLimit = std::chrono::milliseconds(500);
constexpr uint8_t kLineRateCommand = 'B';
// What the chip's receiver holds while the bootloader does not read it.
constexpr unsigned kReceiverHolds = 2;

// After these no frame may be in flight: their reply changes the line or the target.
bool EndsFramesInFlight(uint8_t code) {
    return code == kLineRateCommand || code == frame::kJump || code == frame::kFollowUp ||
           code == tag::kBoardAddress;
}

std::optional<Clock::time_point> Earliest(std::optional<Clock::time_point> a,
                                          std::optional<Clock::time_point> b) {
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    return std::min(*a, *b);
}

int64_t Nanoseconds(Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

}  // namespace

TargetServer::TargetServer(const TargetOptions& options, PseudoTerminal& pty, EventLog& log,
                           DirectionLine& direction)
    : m_options(options),
      m_pty(pty),
      m_log(log),
      m_faults(options.faults),
      m_loader(options, log, m_faults),
      m_wake(options.appBaud),
      m_input(options.realTime),
      m_output(options.realTime),
      m_echo(options.echo, options.echoCollision),
      m_direction(direction) {
    if (m_direction.Modelled()) {
        m_output.CheckOnWire([this](uint8_t value, Clock::time_point start,
                                    Clock::time_point end) {
            return HeardByHost(value, start, end);
        });
    }
    if (!m_loader.ApplicationPresent()) {
        // A reset with page 0 erased stays in the bootloader.
        m_mode = Mode::Bootloader;
    }
}

bool TargetServer::Serve(int stopFd, std::string* error) {
    DeadlineTimer timer;
    if (!timer.Valid()) {
        *error = std::string("timerfd_create: ") + std::strerror(errno);
        return false;
    }
    m_rate = m_pty.LineRate();
    m_sentAt = RateSet(m_rate);
    if (m_options.faults.frozen) {
        Freeze();
    }
    for (;;) {
        const Clock::time_point now = Clock::now();
        while (const std::optional<LineByte> byte = m_input.Take(now)) {
            if (!ReachesTheBus(*byte)) {
                continue;
            }
            // The host's adapter hears each byte as it is on the bus: a reply that starts while
            // the host still sends mixes into the echo, as it collides on a real bus.
            if (!m_echo.Echo(m_pty.Master(), &byte->value, 1, error)) {
                return false;
            }
            OnByte(*byte);
            if (m_hungUp) {
                return true;
            }
        }
        CheckForStall();
        CheckRateIdle(now);
        const OutputLine::Result written = m_output.WriteDue(m_pty.Master(), now);
        if (written == OutputLine::Result::Failed) {
            *error = std::string("writing to the pty: ") + std::strerror(errno);
            return false;
        }
        if (m_babbling && m_output.Empty()) {
            const uint32_t pace = m_options.realTime ? kBootloaderBaud : kUnpacedBabbleBaud;
            m_output.SendAtLineRate(m_faults.Junk(kBabbleChunk), pace, now);
        }
        const bool blocked = written == OutputLine::Result::Blocked;
        ReleaseHeldHostOutput(now);
        timer.Arm(NextDeadline(blocked));

        pollfd fds[] = {
            {m_pty.Master(), static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0},
            {stopFd, POLLIN, 0},
            {timer.Fd(), POLLIN, 0},
            {m_pty.HostWatch(), POLLIN, 0},
        };
        if (poll(fds, 4, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = std::string("poll: ") + std::strerror(errno);
            return false;
        }
        if (fds[1].revents != 0) {
            return true;
        }
        if (fds[2].revents != 0) {
            timer.Acknowledge();
        }
        // Hosts first: a host's open comes before anything it does on the line.
        if (fds[3].revents != 0) {
            m_pty.OnHostsChanged();
        }
        if ((fds[0].revents & POLLIN) == 0 &&
            (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            // Cannot happen while we hold a slave descriptor; waiting on would spin.
            *error = "the pseudo-terminal hung up";
            return false;
        }
        // Also without POLLIN: a read that finds the line empty is what tells a stall.
        if (!ReadLine(error)) {
            return false;
        }
    }
}

// The next byte to take or send, the end of a hold, the moment a frame under way stalls
// (only once every byte read has been taken: until then none can).
std::optional<Clock::time_point> TargetServer::NextDeadline(bool outputBlocked) const {
    const bool stallPossible = m_mode == Mode::Bootloader && m_input.Empty();
    const std::optional<Clock::time_point> stall =
        stallPossible ? m_reader.StallDeadline() : std::nullopt;
    return Earliest(
        Earliest(Earliest(m_input.NextArrival(), m_releaseAt), stall),
        Earliest(outputBlocked ? std::nullopt : m_output.NextDue(), RateIdleDeadline()));
}

std::optional<Clock::time_point> TargetServer::RateIdleDeadline() const {
    if (m_mode != Mode::Bootloader || m_rateState == RateState::Base) {
        return std::nullopt;
    }
    return m_rateQuietSince + kRateIdleLimit + std::chrono::milliseconds(1);
}

// Counted between frames only, from the end of the last one heard at the bootloader's rate.
void TargetServer::CheckRateIdle(Clock::time_point now) {
    if (m_mode == Mode::Bootloader && m_rateState != RateState::Base && m_reader.BetweenFrames() &&
        m_input.Empty() && now - m_rateQuietSince > kRateIdleLimit) {
        RateBackToBase();
    }
}

void TargetServer::RateBackToBase() {
    m_log.Event("rate 9600 again");
    m_rateState = RateState::Base;
    m_reader.ListenAt(kBootloaderBaud);
    // As after a frame cut short: there is no reply to repeat.
    m_loader.FrameStalled();
}

bool TargetServer::ReadLine(std::string* error) {
    uint8_t buffer[kReadChunk];
    // The read that finds the line empty comes after this moment.
    const Clock::time_point started = Clock::now();
    for (;;) {
        const PseudoTerminal::Input input = m_pty.Read(buffer, sizeof buffer);
        switch (input.kind) {
            case PseudoTerminal::Input::Kind::Data:
                if (!m_frozen) {
                    m_input.Received(input.data, input.count, m_rate, m_sentAt, Clock::now(),
                                     m_lineQuietAt);
                }
                break;
            case PseudoTerminal::Input::Kind::RateChange:
                OnRateChange();
                break;
            case PseudoTerminal::Input::Kind::Nothing:
                m_lineQuietAt = started;
                OnLineDrained();
                return true;
            case PseudoTerminal::Input::Kind::HungUp:
                *error = "the pseudo-terminal hung up";
                return false;
            case PseudoTerminal::Input::Kind::Failed:
                *error = std::string("reading the pty: ") + std::strerror(errno);
                return false;
        }
    }
}

// What the host wrote before the change may still be on its way, so until the line is drained
// a byte may have been sent at any rate seen since the last drain. The host writes nothing
// more meanwhile.
void TargetServer::OnRateChange() {
    m_pty.HoldHostOutput();
    m_pty.KeepReportingRateChanges();
    m_rate = m_pty.LineRate();
    m_sentAt.Add(m_rate);
    m_rateChanged = true;
}

void TargetServer::OnLineDrained() {
    m_sentAt = RateSet(m_rate);
    if (m_rateChanged && m_pty.HostsOpen() > 0) {
        m_pty.ReleaseHostOutput();
    }
    m_rateChanged = false;
}

// The host's writes are held where it is about to switch rate: before its first wake-up
// (from the start, and once the last host has gone), after a wake-up and after a jump. Its
// switch then releases them once the new rate is known; a host that writes without switching
// waits only this long.
void TargetServer::ReleaseHeldHostOutput(Clock::time_point now) {
    if (!m_pty.HostOutputHeld() || m_pty.HostsOpen() == 0) {
        m_releaseAt.reset();
        return;
    }
    if (!m_releaseAt) {
        m_releaseAt = now + kHeldAtMost;
    } else if (now >= *m_releaseAt) {
        m_pty.ReleaseHostOutput();
        m_releaseAt.reset();
    }
}

bool TargetServer::OverlapsFrames() const {
    return m_loader.SpeaksProtocol2() && (m_options.capabilities & tag::kCanOverlapFrames) != 0;
}

bool TargetServer::ReceiverTakes(const LineByte& byte) {
    if (!m_options.realTime || m_mode != Mode::Bootloader || OverlapsFrames()) {
        return true;
    }
    if (byte.arrival >= m_busyUntil) {
        EndBusyLosses();
        return true;
    }
    if (m_heldWhileBusy < kReceiverHolds) {
        ++m_heldWhileBusy;
        return true;
    }
    ++m_lostWhileBusy;
    return false;
}

void TargetServer::EndBusyLosses() {
    if (m_lostWhileBusy > 0) {
        m_log.Event("line lost " + std::to_string(m_lostWhileBusy) +
                    " bytes: the bootloader was busy with a frame (overrun)");
    }
    m_lostWhileBusy = 0;
    m_heldWhileBusy = 0;
}

bool TargetServer::ReachesTheBus(const LineByte& byte) {
    if (!m_direction.Modelled()) {
        return true;
    }
    m_direction.TakeChanges();
    const int64_t start = Nanoseconds(byte.arrival - ByteTime(byte.baud));
    const int64_t end = Nanoseconds(byte.arrival);
    m_direction.HostByte(start, end);
    if (m_direction.DrivenThroughout(start, end)) {
        return true;
    }
    m_log.Event("line host not driven");
    return false;
}

// The adapter's receiver either listens all the time (then it hears its own bytes) or only
// while the transmitter is off (DE and RE tied together, as on most boards that switch by RTS).
std::optional<uint8_t> TargetServer::HeardByHost(uint8_t value, Clock::time_point start,
                                                 Clock::time_point end) {
    m_direction.TakeChanges();
    if (!m_direction.DrivenDuring(Nanoseconds(start), Nanoseconds(end))) {
        return value;
    }
    m_log.Event("line target collision");
    if (!m_echo.On()) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(value ^ 0xFF);
}

void TargetServer::OnByte(LineByte byte) {
    if (!ReceiverTakes(byte)) {
        return;
    }
    if (m_mode == Mode::Bootloader && m_reader.TooLateFor(byte)) {
        OnStall();
    }
    if (m_mode == Mode::Bootloader && m_reader.BetweenFrames()) {
        m_frameStartedAt = byte.arrival;
        if (byte.arrival - m_answeredAt > kFrameGapLimit) {
            m_loader.CleanEndLost();
        }
    }
    const bool betweenFrames = m_mode == Mode::Application || m_reader.BetweenFrames();
    const FaultPlan::HostByte heard =
        m_faults.OnHostByte(byte.value, betweenFrames, m_reader.Rate());
    if (heard.strike != FaultPlan::Strike::None) {
        m_log.Event(heard.strike == FaultPlan::Strike::Drop ? "line host drop"
                                                            : "line host damage");
        if (heard.strike == FaultPlan::Strike::Drop) {
            return;
        }
        byte.value = heard.value;
    }
    if (m_mode == Mode::Application) {
        if (const std::optional<WakeUp> wake = m_wake.Feed(byte)) {
            OnWake(*wake);
        }
        return;
    }
    // A wake-up that reaches the bootloader is noise to it: it stays where it was.
    std::vector<ReceivedFrame> frames;
    if (!m_reader.Feed(byte, &frames)) {
        // A byte outside a frame (a wake-up, noise) comes between the last reply and a 'J'.
        m_loader.CleanEndLost();
    }
    for (const ReceivedFrame& frame : frames) {
        OnFrame(frame, byte.arrival);
        if (m_hungUp || m_frozen || m_mode == Mode::Application) {
            return;
        }
    }
}

void TargetServer::OnWake(const WakeUp& wake) {
    const uint8_t address = m_loader.BoardAddress();
    const bool forUs = address == 0 ? wake.keyword : !wake.keyword && wake.address == address;
    if (!forUs) {
        return;
    }
    if (wake.wrongBaud != 0) {
        m_log.Violation("wake-up at " + std::to_string(wake.wrongBaud) +
                        " baud, the application listens at " + std::to_string(m_options.appBaud));
        return;
    }
    if (m_options.faults.noWake) {
        return;
    }
    const std::string baud = std::to_string(m_options.appBaud);
    m_log.Event(wake.keyword ? "wake keyword " + baud
                             : "wake address " + std::to_string(wake.address) + " " + baud);
    m_pty.HoldHostOutput();
    m_mode = Mode::Bootloader;
    m_reader.Reset();
    m_loader.Enter();
    m_babbling = m_options.faults.babble;
}

void TargetServer::OnFrame(const ReceivedFrame& frame, Clock::time_point arrival) {
    if (frame.wrongBaud != 0) {
        const std::string what =
            frame.debugRequest ? "debug request" : "frame " + DescribeCode(frame.code);
        const std::string text = what + " at " + std::to_string(frame.wrongBaud) +
                                 " baud, the bootloader listens at " +
                                 std::to_string(m_reader.Rate());
        // Once rates are switched, each side may be left at the other's for a while: the
        // bootloader hears noise, as a chip would, and goes back to 9600 by itself.
        if (m_rateEverSwitched) {
            m_log.Event("unheard " + text);
        } else {
            m_log.Violation(text);
        }
        return;
    }
    m_rateQuietSince = arrival;
    if (m_rateState == RateState::Unconfirmed) {
        const bool check = frame.checksumOk && !frame.debugRequest &&
                           frame.code == kLineRateCommand && frame.data.empty();
        if (!check) {
            RateBackToBase();
            return;
        }
        m_rateState = RateState::Confirmed;
        m_log.Event("rate " + std::to_string(m_reader.Rate()) + " confirmed");
    }
    // The host sends again only once it has given up listening (a debug block it cut off
    // at a pause): the rest of what was going out would only garble the next reply.
    if (m_sendingDebugBlock) {
        m_output.Clear();
        m_sendingDebugBlock = false;
    }
    const bool mute = m_options.faults.silent || m_babbling;
    if (frame.debugRequest) {
        SendAnswer(m_loader.Handle(frame, mute), 0, arrival);
        return;
    }
    const unsigned number = m_faults.CountFrame();
    if (LineTakesFrame(number, arrival)) {
        return;
    }
    if (frame.checksumOk) {
        CheckFramesInFlight(frame.code, m_frameStartedAt);
    }
    m_frameCode = frame.code;
    ReceivedFrame heard = frame;
    if (m_faults.GarblesFrame(number)) {
        heard.checksumOk = false;
        heard.garbledByFault = true;
    }
    SendAnswer(m_loader.Handle(heard, mute), number, arrival);
}

bool TargetServer::LineTakesFrame(unsigned number, Clock::time_point arrival) {
    if (m_faults.HangsUpAfter(number)) {
        m_log.Event("hangup");
        m_pty.Close();
        m_hungUp = true;
        return true;
    }
    if (m_faults.FreezesAfter(number)) {
        Freeze();
        return true;
    }
    std::vector<uint8_t> stray;
    if (m_faults.LosesFrame(number, &stray)) {
        m_log.Event("line frame lost");
        m_output.Send(stray, m_reader.Rate(),
                      arrival + std::chrono::milliseconds(m_options.replyLatencyMs));
        return true;
    }
    return false;
}

// Only a bootloader that offers it takes a frame before it has answered the one before, and
// then one at most, and none after a frame whose reply changes the line or the target.
void TargetServer::CheckFramesInFlight(uint8_t code, Clock::time_point start) {
    while (!m_inFlight.empty() && m_inFlight.front().repliedAt <= start) {
        m_inFlight.pop_front();
    }
    if (m_inFlight.empty() || !OverlapsFrames()) {
        return;
    }
    const std::string frame = "frame " + DescribeCode(code);
    std::string broken;
    if (m_inFlight.size() >= 2) {
        broken = frame + " sent with two frames in flight before it";
    } else if (EndsFramesInFlight(m_inFlight.back().code)) {
        broken = frame + " sent before the reply to " + DescribeCode(m_inFlight.back().code);
    }
    if (broken.empty()) {
        return;
    }
    // On a noisy line a frame may start in the middle of a page: not the host's doing.
    if (m_faults.LineErrors()) {
        m_log.Event("garbled " + broken);
    } else {
        m_log.Violation(broken);
    }
}

// A USB adapter holds what it receives until its latency timer runs out (16 ms by default on
// common ones) unless enough has gathered: a reply reaches the host that much later.
void TargetServer::SendAnswer(const Answer& answer, unsigned frameNumber,
                              Clock::time_point frameEnd) {
    const std::chrono::milliseconds latency(m_options.replyLatencyMs);
    const Clock::time_point arrival = frameEnd + latency;
    m_answeredAt = frameEnd;
    m_sendingDebugBlock = answer.kind == Answer::Kind::DebugBlock;
    if (answer.kind == Answer::Kind::DebugBlock) {
        const std::chrono::milliseconds pause(m_options.debugPauseMs);
        m_output.Send(answer.bytes, m_reader.Rate(), arrival,
                      m_options.debugPauseAt.value_or(OutputLine::kNoPause), pause);
    } else if (answer.kind == Answer::Kind::Reply && m_faults.LosesReply(frameNumber)) {
        m_output.Send(m_faults.Stray(), m_reader.Rate(), arrival);
    } else if (answer.kind == Answer::Kind::Reply) {
        // A frame taken while the one before it is still being handled waits for it.
        Clock::time_point handled = frameEnd;
        if (m_options.realTime && OverlapsFrames()) {
            handled = std::max(handled, m_busyUntil);
        }
        if (answer.afterPageWrite && m_options.realTime) {
            handled += std::chrono::milliseconds(m_options.pageWriteMs);
        }
        const Clock::time_point start = handled + latency;
        if (m_options.realTime) {
            EndBusyLosses();
            m_busyUntil =
                handled + ByteTime(m_reader.Rate()) * static_cast<int64_t>(answer.bytes.size());
            m_answeredAt = m_busyUntil;
            m_inFlight.push_back({m_frameCode, m_busyUntil});
        }
        FaultPlan::Strike strike = FaultPlan::Strike::None;
        m_output.Send(m_faults.OnTheWire(answer.bytes, frameNumber, m_reader.Rate(), &strike),
                      m_reader.Rate(), start);
        if (strike != FaultPlan::Strike::None) {
            m_log.Event(strike == FaultPlan::Strike::Drop ? "line reply drop"
                                                          : "line reply damage");
        }
    }
    if (answer.switchTo != 0) {
        // The ACK goes out at the old rate; the host switches once it has it.
        m_reader.ListenAt(answer.switchTo);
        m_rateState = RateState::Unconfirmed;
        m_rateEverSwitched = true;
        m_pty.HoldHostOutput();
    }
    if (answer.jumped) {
        if (m_rateState != RateState::Base) {
            m_rateState = RateState::Base;
            m_reader.ListenAt(kBootloaderBaud);
        }
        m_mode = Mode::Application;
        m_wake.Reset();
        m_pty.HoldHostOutput();
    }
}

// Judged only on a read that found the line empty, and only once every byte read so far has
// reached the bootloader: a target that was kept from running meanwhile sees no stall.
void TargetServer::CheckForStall() {
    if (m_mode == Mode::Bootloader && m_input.Empty() && m_reader.StalledAt(m_lineQuietAt)) {
        OnStall();
    }
}

void TargetServer::OnStall() {
    m_log.Event("stall after " + std::to_string(m_reader.BytesSoFar()) + " bytes");
    m_reader.Reset();
    m_faults.CountFrame();
    m_loader.FrameStalled();
}

// Nothing the host writes goes through any more, and nothing more is answered.
void TargetServer::Freeze() {
    m_log.Event("freeze");
    m_pty.FreezeHostOutput();
    m_frozen = true;
    m_babbling = false;
    m_input.Clear();
    m_output.Clear();
    m_reader.Reset();
}
