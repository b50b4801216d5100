// SPDX-License-Identifier: MIT
#include "ops/link_session.h"

#include <chrono>
#include <memory>

#include "ops/rate_policy.h"

PortResult SwitchToBootloaderRate(CSerialPort& port) {
    PortResult settings = port.Configure(TargetLine(kBootloaderBaud));
    platform::Sleep(kSettlePauseMs);
    return settings;
}

std::string LastCause(const CSerialPort& port) {
    const std::string& cause = port.LastError();
    return cause.empty() ? "" : "\n" + cause;
}

std::string NoAnswerDetail(const LinkInputs& inputs, const CSerialPort& port,
                           const IdentifyResult& identify, const std::string& resetAdvice) {
    if (const std::string cause = port.LastError(); !cause.empty()) {
        return cause;
    }
    if (identify.refused) {
        return "the bootloader answered but refused the identify frame (NAK)";
    }
    if (const std::optional<uint8_t> other = identify.sessionRefusedBy) {
        return "the bootloader that answered keeps board address " + std::to_string(*other) +
               " and took no session for " + std::to_string(inputs.address) +
               ": another board answered, or the address stored is not the one its "
               "application wakes at (set-address)";
    }
    const std::string address =
        inputs.address == 0 ? "0, the plain wake-up" : std::to_string(inputs.address);
    return "nothing answered: check the wake-up rate (" + std::to_string(inputs.wakeBaud) +
           " baud), the address (" + address +
           "), the cable and the target's power\nthe application on the target must take the "
           "wake-up; otherwise " +
           resetAdvice;
}

std::string TagMismatchText(const BootloaderIdentity& identity) {
    const DeviceInfo* device = identity.device;
    if (!identity.Tagged() || device == nullptr || identity.applicationSize < device->flashSize) {
        return "";
    }
    return "the bootloader's tag gives an application section of " +
           std::to_string(identity.applicationSize) + " bytes; the " + device->name + " has " +
           std::to_string(device->flashSize) +
           " bytes of flash, the bootloader's own section among them";
}

std::vector<uint32_t> ReachableRates(uint32_t fastest) {
    std::vector<uint32_t> rates;
    for (const uint32_t rate : kStandardFrameRates) {
        if (rate <= fastest && fastest % rate == 0 && fastest / rate - 1 <= 0xFF) {
            rates.push_back(rate);
        }
    }
    return rates;
}

std::string UnreachableRateText(const BootloaderIdentity& identity, uint32_t cap) {
    if (cap == 0 || cap == kBootloaderBaud) {
        return "";
    }
    // A bootloader without the switch takes its frames at 9600 as ever, whatever was asked:
    // a run over several boards may mix it with ours.
    if (!identity.Can(tag::kCanSwitchRate)) {
        return "";
    }
    const std::string asked = "--frame-baud " + std::to_string(cap);
    const std::vector<uint32_t> rates = ReachableRates(identity.fastestRate);
    std::string list;
    for (const uint32_t rate : rates) {
        if (rate == cap) {
            return "";
        }
        list += std::to_string(rate) + ", ";
    }
    return asked + ": the bootloader cannot switch to that rate exactly; it takes " +
           (list.empty() ? "only 9600" : list + "or 9600");
}

namespace {

using Clock = std::chrono::steady_clock;

void Append(std::string& text, const std::string& more) {
    if (more.empty()) {
        return;
    }
    text += (text.empty() ? "" : "; ") + more;
}

// After a check that drew no ACK: the bootloader is back at 9600 on its own once the line has
// been quiet long enough since the 'B'; a check there shows it is (ok). Unsent when a check
// could not be written.
LinkResult BackAtBootloaderRate(CSerialPort& port, CBootloaderLink& link,
                                Clock::time_point sentAt) {
    port.Configure(TargetLine(kBootloaderBaud));
    const auto quietUntil = sentAt + std::chrono::milliseconds(kRateFallbackMs);
    if (const auto left = quietUntil - Clock::now(); left.count() > 0) {
        platform::Sleep(
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
    LinkResult check;
    for (int attempt = 0; attempt < kIdentifyTries; ++attempt) {
        check = link.CheckRate(kReplyTimeoutMs);
        // A refusal came at 9600 all the same: the bootloader is there.
        check.ok |= check.refused;
        if (check.ok || check.unsent) {
            break;
        }
    }
    return check;
}

// A rate picked, and whether the latest frame on the way could not be written.
struct RatePick {
    FrameRate rate;
    bool unsent = false;
};

RatePick PickFastestRate(CSerialPort& port, CBootloaderLink& link,
                         const BootloaderIdentity& identity, uint32_t cap) {
    RatePick pick;
    FrameRate& result = pick.rate;
    if (!identity.Can(tag::kCanSwitchRate) || cap == kBootloaderBaud) {
        return pick;
    }
    int tries = 0;
    for (const uint32_t rate : ReachableRates(identity.fastestRate)) {
        if ((cap != 0 && rate > cap) || tries >= kRateSwitchTries) {
            continue;
        }
        const std::string name = std::to_string(rate) + " baud";
        // The port is asked first, so that a rate it cannot set costs no frame at all.
        if (const PortResult refused = port.Configure(TargetLine(rate)); !refused) {
            port.Configure(TargetLine(kBootloaderBaud));
            Append(result.fallback, "the port refused " + name + " (" + refused.why + ")");
            if (port.Lost()) {
                return pick;
            }
            continue;
        }
        port.Configure(TargetLine(kBootloaderBaud));
        ++tries;
        const auto divider = static_cast<uint8_t>(identity.fastestRate / rate - 1);
        const Clock::time_point sentAt = Clock::now();
        const LinkResult request = link.RequestRate(divider);
        LinkResult check;
        if (request) {
            // The ACK came at the old rate and the bootloader has switched behind it.
            if (port.Configure(TargetLine(rate))) {
                check = link.CheckRate(kRateCheckWaitMs);
            }
            if (check) {
                result.baud = rate;
                result.switched = true;
                return pick;
            }
            Append(result.fallback, "the check at " + name + " drew no ACK");
        } else if (request.refused) {
            // Refused at 9600, so it listens there still: nothing to wait for.
            Append(result.fallback, "the bootloader refused the switch to " + name + " (NAK)");
            continue;
        } else {
            // Perhaps only its ACK was lost: the bootloader may be at the new rate all the same.
            Append(result.fallback, "the bootloader did not acknowledge the switch to " + name);
        }
        pick.unsent = request.unsent || check.unsent;
        if (!pick.unsent) {
            const LinkResult back = BackAtBootloaderRate(port, link, sentAt);
            pick.unsent = back.unsent;
            if (back) {
                continue;
            }
        }
        result.lost = true;
        return pick;
    }
    return pick;
}

// What the session reports of its rate (where it stepped down from, and why), kept by the
// link's hooks; the owner hears each change. The rate in force is the port's alone.
struct SessionRate {
    FrameRate rate;
    std::function<void(const FrameRate&)> changed;
    RatePolicy policy;

    void Changed() const {
        if (changed) {
            changed(rate);
        }
    }
};

// Back to 9600 from a switched rate that does not carry the frames (the bootloader is there by
// itself once the line is quiet), then switched again below that rate: the frames go on at
// the rate found, at 9600 at worst. False, with the rate lost, when nothing answers at 9600.
bool StepDown(CSerialPort& port, CBootloaderLink& link, const BootloaderIdentity& identity,
              SessionRate& session, const std::string& why, int triesSoFar = 0) {
    FrameRate& rate = session.rate;
    const uint32_t failed = port.Baud();
    session.policy.SteppingDown(link.Replies(), triesSoFar);
    std::string fallback = rate.fallback;
    Append(fallback, why + " at " + std::to_string(failed) + " baud");
    RatePick pick;
    const LinkResult back = BackAtBootloaderRate(port, link, Clock::now());
    if (back) {
        pick = PickFastestRate(port, link, identity, failed - 1);
    } else {
        pick.rate.lost = true;
        pick.unsent = back.unsent;
        Append(fallback, "the bootloader did not answer at 9600 baud after them");
    }
    FrameRate& lower = pick.rate;
    Append(fallback, lower.fallback);
    lower.fallback = fallback;
    // A line that takes no frame at all is no matter of its rate.
    lower.failedBaud = pick.unsent ? 0 : failed;
    rate = lower;
    session.policy.RateSet(link.Replies());
    session.Changed();
    return !rate.lost;
}

// What lets a frame the bootloader may still be reading run out: at a rate where a run-out's
// bytes take less time than its stall limit they end it at once; otherwise the line stays
// quiet that long, with time for what is still on its way out of the port. The answers to
// those pieces are dropped.
void RunOutFrameUnderWay(CBootloaderLink& link, uint32_t baud) {
    const uint32_t onTheLineMs = 2 * kLongestFrameBits * 1000 / baud;
    const uint32_t runOutMs =
        static_cast<uint32_t>(CBootloaderLink::kRunOutBytes * kLineBitsPerByte * 1000 / baud) + 1;
    if (runOutMs + kRunOutAnswerMs < kFrameStallQuietMs && link.SendRunOut()) {
        platform::Sleep(static_cast<int>(runOutMs + kRunOutAnswerMs));
    } else {
        platform::Sleep(static_cast<int>(kFrameStallQuietMs + onTheLineMs));
    }
    link.FlushInput();
}

// A frame that lost a byte on the line keeps the bootloader reading into the frames behind it
// (their bytes count as its own, and every 0x01 inside a page starts another) until it stalls;
// so before a frame goes again that frame is run out (RunOutFrameUnderWay). At a switched
// rate, frames lost in a row may have put the bootloader back to 9600 by itself once no good
// reply has come for a while: checks that draw no ACK follow it there, and switch again below
// the rate that lost them.
void KeepLineInStep(CSerialPort& port, CBootloaderLink& link, const BootloaderIdentity& identity,
                    SessionRate& session) {
    // The port knows the rate in force; the session's FrameRate only reports it.
    const uint32_t baud = port.Baud();
    RunOutFrameUnderWay(link, baud);
    if (baud <= kBootloaderBaud ||
        std::chrono::steady_clock::now() - link.Replies().lastGood < kFallbackImpossibleFor) {
        return;
    }
    // On a line that damages bytes the check itself may be lost: only checks lost in a row
    // show the bootloader back at 9600.
    for (int check = 0; check < kRateCheckTries; ++check) {
        if (const LinkResult checked = link.CheckRate(kRateCheckWaitMs);
            checked || checked.unsent) {
            return;
        }
        RunOutFrameUnderWay(link, baud);
    }
    StepDown(port, link, identity, session, "frames lost in a row");
}

}  // namespace

FrameRate SwitchToFastestRate(CSerialPort& port, CBootloaderLink& link,
                              const BootloaderIdentity& identity, uint32_t cap,
                              std::function<void(const FrameRate&)> changed) {
    const auto session = std::make_shared<SessionRate>(
        SessionRate{PickFastestRate(port, link, identity, cap).rate, std::move(changed), {}});
    link.OnLineAstray = [&port, &link, identity, session](bool) {
        KeepLineInStep(port, link, identity, *session);
    };
    // A rate whose short check frames get through may still garble long frames.
    session->policy.RateSet(link.Replies());
    link.OnRepeatedFailure = [&port, &link, identity, session](int triesSoFar) {
        if (session->rate.lost) {
            return false;
        }
        switch (session->policy.AfterRepeatedFailure(link.Replies(), triesSoFar,
                                                     port.Baud() > kBootloaderBaud)) {
            case RatePolicy::Next::TryAgain:
                return true;
            case RatePolicy::Next::StepDown:
                return StepDown(port, link, identity, *session, "commands failed all their tries",
                                triesSoFar);
            case RatePolicy::Next::GiveUp:
                break;
        }
        return false;
    };
    return session->rate;
}

std::string LowerRateAdvice(const FrameRate& rate) {
    if (!rate.lost || rate.failedBaud == 0) {
        return "";
    }
    return "\nthe frames failed at " + std::to_string(rate.failedBaud) +
           " baud and the bootloader did not answer at 9600 after them: a lower --frame-baud "
           "may get through";
}
