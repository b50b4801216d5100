// SPDX-License-Identifier: MIT
#pragma once
// CBootloaderLink: the host side of the serial bootloader's protocol over a CSerialPort the
// caller has opened: the wake-up, checksummed frames, and the command sequences with their
// retry policies. It shows no message; every failure is a result.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "link/device_table.h"
#include "link/frame.h"
#include "link/serial_port.h"
#include "link/tag.h"

// The rate every bootloader takes its frames at, until our bootloader's 'B' switches it.
constexpr uint32_t kBootloaderBaud = 9600;

// Named time-outs and retry counts of the protocol.
constexpr uint32_t kReplyTimeoutMs = 1000;  // per byte of a reply
constexpr int kWakeUpPauseMs = 20;          // after the wake-up bytes
constexpr int kIdentifyTries = 3;
constexpr int kJumpTries = 3;
constexpr int kMaxPageFrames = 4;  // 'P' and '4' frames for one page
constexpr int kPageAtTries = 4;    // 'W' frames for one page
constexpr int kChecksumTries = 3;  // 'C' frames for one range
// A rate switch: how long the check at the new rate may wait for its ACK, and how long after
// its 'B' a bootloader that did not take the check is back at 9600 for certain (it falls back
// after 500 ms without a frame; the rest is margin for a loaded host).
constexpr uint32_t kRateCheckWaitMs = 100;
constexpr int kRateFallbackMs = 600;
// At a switched rate a reply that does not come must be given up well inside the bootloader's
// 500 ms without a frame, or the frame sent again would find it back at 9600. Still above
// the slowest reply: 'C' over a whole application section takes about 0.1 s, and an adapter
// may hold the reply for its latency timer.
constexpr uint32_t kSwitchedReplyTimeoutMs = 250;
constexpr int kReadPageTries = 3;  // 'R' frames for one page
constexpr int kAddressTries = 3;   // 'A' frames for one board address
// Bytes skipped while waiting for a start byte before giving up: well above the longest
// frame (132 bytes), so a reply behind some line noise still gets through.
constexpr int kMaxSkippedBytes = 1024;

// The rates a target's application may listen at for the wake-up, as the user names them.
constexpr std::string_view kWakeBaudTexts[] = {"9600", "19200", "38400", "115200"};

// What a bootloader tells of itself in its answer to 'I'.
struct BootloaderIdentity {
    uint8_t deviceCode = 0;
    uint16_t version = 0;                // in hundredths: 102 is 1.02
    uint8_t pageSize = 64;               // from the code alone, also for a device outside the table
    const DeviceInfo* device = nullptr;  // the table's row; none for a code outside it
    // 1 for every bootloader that sends no tag; from the tag, 2 or more. The rest stays 0
    // without a tag.
    uint8_t protocolLevel = 1;
    uint8_t capabilities = 0;      // tag::kCan... bits
    uint32_t applicationSize = 0;  // bytes below the boot section
    uint32_t fastestRate = 0;      // bits per second
    uint8_t boardAddress = 0;      // with tag::kCanAddressSessions: the address it keeps

    bool Tagged() const { return protocolLevel >= 2; }
    bool Can(uint8_t capability) const { return Tagged() && (capabilities & capability) != 0; }
};

// The rate the frames go at after identify, and what a trace or a report says of it.
struct FrameRate {
    uint32_t baud = 9600;
    bool switched = false;  // a 'B' held: the bootloader listens at `baud` until its 'J'
    // Why a faster rate was not taken (the port refused it, its check drew no ACK); "" when
    // the first rate tried held or none was tried.
    std::string fallback;
    // After a switch that did not hold, the bootloader did not answer at 9600 either.
    bool lost = false;
    // The switched rate the frames failed at, the latest, from which the line stepped down; 0
    // for none (or for a line that took no frames at all, which no rate helps).
    uint32_t failedBaud = 0;
};

// One reply as it came off the line, and nothing of an earlier one.
struct ReplyFrame {
    uint8_t code = REPLY_NONE;  // a ReplyCode, or the code of a good frame outside their list
    bool heard = false;  // at least one byte came (a start, or noise): bytes were on the line
    uint8_t length = 0;  // the length byte, once it came
    std::array<uint8_t, 255> data{};  // the data bytes that came; zero past them

    uint16_t Word(size_t at) const { return static_cast<uint16_t>(data[at] | data[at + 1] << 8); }
};

// How a command ended. A command that failed says whether its last frame drew a refusal, and
// whether one could not be written at all (the port's LastError says why): a line that takes
// nothing takes no later command either.
struct LinkResult {
    bool ok = false;
    bool refused = false;  // the last reply was a NAK: the bootloader heard the frame and said no
    bool heard = false;    // the last reply brought at least a byte
    bool unsent = false;   // a frame could not be written whole; the rest was not tried

    explicit operator bool() const { return ok; }
};

// WritePage: `uncertain` when the page was acknowledged only in answer to a '4' follow-up,
// after a reply to its 'P' frame that was not a clean ACK or NAK (none, cut short, damaged,
// another code: perhaps stray bytes in place of a lost frame). The bootloader answers '4' with
// its previous reply, which may be the ACK of the page before: this page may never have
// arrived. Also when a refused follow-up may have hidden a written copy.
struct PageResult : LinkResult {
    bool uncertain = false;
};

// What Identify asks: the encryption flag each 'I' frame carries, and the board meant (0 for
// the plain wake-up's lone board).
struct IdentifyRequest {
    bool encrypted = false;
    uint8_t address = 0;
};

// What the bootloader answered; no identity after three tries without an 'i' reply. To a
// bootloader whose tag offers sessions by address, our 'I' follows, naming the address (for
// 0, the address the tag gave); when that too draws no 'i' in three tries there is no identity
// and `sessionRefusedBy` gives the address the board that answered the plain 'I' keeps.
struct IdentifyResult : LinkResult {
    std::optional<BootloaderIdentity> identity;
    std::optional<uint8_t> sessionRefusedBy;
};

// PagesChecksum: the CRC-32 from a `c` that names the range asked for.
struct ChecksumResult : LinkResult {
    uint32_t crc = 0;
};

// ReceivePageWritten: the number a `w` names; none for anything else.
struct PageWritten {
    std::optional<uint16_t> number;
    bool heard = false;  // the reply brought at least a byte
};

class CBootloaderLink {
public:
    explicit CBootloaderLink(CSerialPort& port) : m_port(port) {}

    // Hooks set by the owner; unset ones do nothing.
    std::function<void()> OnTxActivity;
    std::function<void()> OnRxActivity;
    // Asked before every frame of a sequence; true ends the sequence there, unsent, with
    // failure (an interrupted command line). Unset: never.
    std::function<bool()> OnQueryStop;
    // Called before a command by number is sent again after a try that drew no proper
    // answer, and by a caller that sends pages again after their replies went astray, with
    // whether the latest reply brought any byte: the owner puts the line back in step (lets a
    // frame the bootloader is still reading run out, follows it back to 9600 when it fell
    // back there). Unset: nothing.
    std::function<void(bool replyHeard)> OnLineAstray;
    void LineAstray(bool replyHeard) const {
        if (OnLineAstray) {
            OnLineAstray(replyHeard);
        }
    }
    // Called when a command by number has drawn no proper answer in all its tries (the
    // argument: how many it has had so far): true when the command gets its tries again, at
    // the rate in force or once the owner has put the line on a slower one. Unset: the
    // command fails. Both hooks belong to one session: each wake-up clears them.
    std::function<bool(int triesSoFar)> OnRepeatedFailure;
    // How well the line carries frames since the wake-up: the 'W' frames sent and the `w`
    // replies that came for them, and when the latest good reply of any kind came.
    struct ReplyTally {
        unsigned pagesSent = 0;
        unsigned pagesAnswered = 0;
        std::chrono::steady_clock::time_point lastGood{};
    };
    ReplyTally Replies() const { return m_replies; }

    // False once the frame could not be written whole, and the port's LastError says why.
    // `encrypted` is the flag an 'I' frame carries; other codes carry none.
    bool SendFrame(uint8_t code, bool encrypted = false);
    ReplyFrame ReceiveReply();
    void FlushInput();

    // False, as SendFrame, when the wake-up could not be written whole: nothing was woken.
    bool SendWakeUp(uint8_t address);
    // The port at the wake-up rate (the target's framing), its reads at the reply time-out,
    // then the wake-up. Nothing is sent when the port refuses either: the caller says why.
    struct WakeResult {
        PortResult settings;  // Configure at the wake-up rate
        PortResult readWait;  // the reply time-out
        bool sent = false;    // the wake-up went out whole
    };
    WakeResult WakeTarget(uint32_t wakeBaud, uint8_t address);

    // Each sequence ends at once, with failure, at a frame that could not be written: a line
    // that takes nothing would only make every further try wait out the write limit.
    IdentifyResult Identify(const IdentifyRequest& request);

    // Before a wake-up on a shared line: one plain 'I' at the bootloader's rate with `waitMs`
    // for its answer, so that a bootloader already awake there shows itself.
    struct AwakeProbe {
        bool heard = false;                          // a reply came back, or the start of one
        std::optional<BootloaderIdentity> identity;  // a whole answer to 'I'
    };
    AwakeProbe ProbeAwake(uint32_t waitMs, bool encrypted);
    // WritePage sends this many bytes: set by each successful Identify, kept when one fails.
    uint8_t PageSize() const { return m_pageSize; }
    PageResult WritePage(const uint8_t* page);
    // Refused: a 'J' drew a NAK, so the bootloader heard it and stayed. Otherwise no clean
    // reply came: the jump may have been taken.
    LinkResult JumpToApplication();

    // Our bootloader's commands, for one whose tag offers them. 'W': the page by its number,
    // sent again until a `w` names that number (a repeat writes the same page again, so it
    // can never shift the image); failed after kPageAtTries. 'C': the CRC-32 the bootloader
    // computes over `count` pages from `first` (tag::kChecksumPagesAtOnce at most), from a `c`
    // that names that range; failed after kChecksumTries.
    // With `eraseNext` the bootloader erases page number + 1 while the next frame comes: only
    // for a page + 1 that is sent next.
    LinkResult WritePageAt(uint16_t number, const uint8_t* page, bool eraseNext = false);
    ChecksumResult PagesChecksum(uint16_t first, uint16_t count);
    // 'R': the page as the bootloader reads it, into `page` (PageSize() bytes), from an `r`
    // that names that number and carries a whole page; failed after kReadPageTries.
    LinkResult ReadPageAt(uint16_t number, uint8_t* page);
    // 'A': the wake-up library's address in the EEPROM, with its complement; ok once the
    // bootloader acknowledged it read back. Failed after kAddressTries.
    LinkResult SetBoardAddress(uint8_t address);

    // A second page in flight, for a bootloader that offers it: SendPageAt sends the 'W'
    // frame without clearing what has come in (the reply to the page before may be there
    // already); ReceivePageWritten takes the next reply. Neither sends again.
    bool SendPageAt(uint16_t number, const uint8_t* page, bool eraseNext);
    PageWritten ReceivePageWritten();
    // How long the first byte of a page's reply may take, for a page writer that has measured
    // the line (0: as any reply, see ReplyWait). Each wake-up clears it.
    void SetPageReplyWait(uint32_t milliseconds) { m_pageReplyWaitMs = milliseconds; }

    // Bytes that are no start byte, more than the longest frame, in one write: a frame the
    // bootloader is still reading (one that lost a byte on the line, or a false one begun at
    // a 0x01 inside a page) takes them as its rest and ends, failing its check, and the rest
    // are noise between frames. At a fast rate far quicker than letting it stall. False when
    // they could not be written. The longest frame less its start byte, and room for a few of
    // these bytes lost on a bad line themselves.
    bool SendRunOut();
    static constexpr size_t kRunOutBytes = frame::kOverhead - 1 + 255 + 16;

    // 'B' with divider d: ok once the bootloader acknowledged it at the rate in force; it
    // then listens at its fastest rate / (d + 1). Refused: a NAK came, so the bootloader
    // answered at the rate in force and stays there. 'B' with no data, the check: ok on its
    // ACK within `waitMs`. Neither is sent again: a switch that did not hold is left to time
    // out.
    LinkResult RequestRate(uint8_t divider);
    LinkResult CheckRate(uint32_t waitMs);
    // How long a reply's next byte may take to come: kReplyTimeoutMs at the bootloader's
    // rate, kSwitchedReplyTimeoutMs while the port is at a faster one (a switch held).
    ReadWait ReplyWait() const;
    // The rate the port is at now.
    uint32_t LineBaud() const { return m_port.Baud(); }

private:
    // The answer to 'I' in `reply` as the identity it gives. A reply shorter than its three
    // bytes takes the rest from the identify data area, as the protocol has always had it.
    BootloaderIdentity IdentityFromReply(const ReplyFrame& reply) const;
    enum class Try { Answered, Again, Unsent };
    // Up to `tries` of `attempt`, the line put back in step between them, and as many again
    // at each slower rate OnRepeatedFailure steps down to. `last` is the latest reply.
    LinkResult Persist(int tries, const std::function<Try(ReplyFrame& last)>& attempt);
    // One frame and its reply.
    LinkResult Exchange(uint8_t code, uint8_t length, ReplyFrame* reply);
    // The reply to a 'W', within the page writer's wait when it set one, counted.
    ReplyFrame ReceivePageReply();
    // Our 'I' naming `address`, up to kIdentifyTries: the 'i' reply, or none.
    std::optional<ReplyFrame> OpenSessionFor(uint8_t address, bool encrypted, LinkResult& result);
    void Notify(const std::function<void()>& hook) const;
    // The frame whose `length` data bytes stand in m_txFrame from byte 3.
    // `flush` first drops what has come in unasked; a frame sent while another is in flight
    // keeps it.
    bool SendPrepared(uint8_t code, uint8_t length, bool flush = true);
    // The 'W' frame in m_txFrame; its length.
    uint8_t PreparePageAt(uint16_t number, const uint8_t* page, bool eraseNext);
    bool StopRequested() const { return OnQueryStop && OnQueryStop(); }

    CSerialPort& m_port;
    uint8_t m_txFrame[300] = {};
    // The first data bytes of every reply, as the protocol keeps them for the answer to 'I':
    // not cleared between replies, so a short 'i' reply takes its version from what an
    // earlier reply left. Nothing else reads them.
    uint8_t m_identifyData[20] = {};
    uint8_t m_pageSize = 64;
    // The wait of the exchange under way where it has its own (a check, a probe).
    std::optional<ReadWait> m_exchangeWait;
    uint32_t m_pageReplyWaitMs = 0;
    ReplyTally m_replies;
};

namespace platform {
// Pause on the caller's thread, as the protocol's fixed delays need. Not global: <windows.h>
// declares the system's own Sleep there.
void Sleep(int milliseconds);
}  // namespace platform
