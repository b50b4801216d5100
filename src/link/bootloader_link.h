// SPDX-License-Identifier: MIT
#pragma once
// CBootloaderLink: the host side of the serial bootloader's protocol over a CSerialPort the
// caller has opened: the wake-up, checksummed frames, and the command sequences with their
// retry policies. It shows no message; every failure is a result.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "link/device_table.h"
#include "link/frame.h"
#include "link/serial_port.h"
#include "link/tag.h"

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

// The only framing the target speaks, at any rate: 8 data bits, no parity, one stop bit. The
// port shows its own box when it refuses.
bool ConfigureTargetLine(CSerialPort& port, uint32_t baudRate);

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

class CBootloaderLink {
public:
    explicit CBootloaderLink(CSerialPort& port) : m_port(port) {}

    // Hooks set by the owner; unset ones do nothing (OnQueryEncryption answers false).
    std::function<void()> OnTxActivity;
    std::function<void()> OnRxActivity;
    std::function<bool()> OnQueryEncryption;
    // Asked before every frame of a sequence; true ends the sequence there, unsent, with
    // failure (an interrupted command line). Unset: never.
    std::function<bool()> OnQueryStop;
    // Called before a command by number is sent again after a try that drew no proper
    // answer, and by a caller that sends pages again after their replies went astray: the
    // owner puts the line back in step (lets a frame the bootloader is still reading run out,
    // follows it back to 9600 when it fell back there). Unset: nothing.
    std::function<void()> OnLineAstray;
    void LineAstray() const { Notify(OnLineAstray); }
    // Called when a command by number has drawn no proper answer in all its tries: true once
    // the owner has put the line on a slower rate, where the command gets its tries again.
    // Unset: the command fails. Both hooks belong to one session: each wake-up clears them.
    std::function<bool()> OnRepeatedFailure;
    // The latest reply brought at least a start byte: bytes were on the line.
    bool LastReplyHeard() const { return m_lastReplyHeard; }

    // False once a byte could not be written: the rest of the frame stays unsent, and the
    // port's LastError says why.
    bool SendFrame(uint8_t code);
    // A ReplyCode, or the code of a good frame outside their list.
    uint8_t ReceiveReply();
    void FlushInput();

    // False, as SendFrame, when the wake-up could not be written whole: nothing was woken.
    bool SendWakeUp(uint8_t address);
    bool WakeTarget(uint32_t wakeBaud, uint8_t address);

    // Each sequence ends at once, with failure, at a frame that could not be written: a line
    // that takes nothing would only make every further try wait out the write limit.
    // What the bootloader answered; nothing after three tries without an 'i' reply. A reply
    // shorter than its three bytes leaves the rest as an earlier reply left them. To a
    // bootloader whose tag offers sessions by address, our 'I' follows, naming `address` (for
    // 0, the plain wake-up's lone board, the address the tag gave): nothing when that too
    // draws no 'i' in three tries (SessionRefused).
    std::optional<BootloaderIdentity> Identify(uint8_t address = 0);
    // The latest Identify's plain 'I' was answered by a board that then took no session for
    // the address named: another board, whose tag gave this address.
    std::optional<uint8_t> SessionRefused() const { return m_sessionRefusedBy; }

    // Before a wake-up on a shared line: one plain 'I' at the bootloader's rate with `waitMs`
    // for its answer, so that a bootloader already awake there shows itself.
    struct AwakeProbe {
        bool heard = false;                          // a reply came back, or the start of one
        std::optional<BootloaderIdentity> identity;  // a whole answer to 'I'
    };
    AwakeProbe ProbeAwake(uint32_t waitMs);
    // WritePage sends this many bytes: set by each successful Identify, kept when one fails.
    uint8_t PageSize() const { return m_pageSize; }
    bool WritePage(const uint8_t* page);
    bool JumpToApplication();

    // Our bootloader's commands, for one whose tag offers them. 'W': the page by its number,
    // sent again until a `w` names that number (a repeat writes the same page again, so it
    // can never shift the image); false after kPageAtTries. 'C': the CRC-32 the bootloader
    // computes over `count` pages from `first` (tag::kChecksumPagesAtOnce at most), from a `c`
    // that names that range; none after kChecksumTries.
    // With `eraseNext` the bootloader erases page number + 1 while the next frame comes: only
    // for a page + 1 that is sent next.
    bool WritePageAt(uint16_t number, const uint8_t* page, bool eraseNext = false);
    std::optional<uint32_t> PagesChecksum(uint16_t first, uint16_t count);
    // 'R': the page as the bootloader reads it, into `page` (PageSize() bytes), from an `r`
    // that names that number and carries a whole page; false after kReadPageTries.
    bool ReadPageAt(uint16_t number, uint8_t* page);
    // 'A': the wake-up library's address in the EEPROM, with its complement; true once the
    // bootloader acknowledged it read back. False after kAddressTries.
    bool SetBoardAddress(uint8_t address);

    // A second page in flight, for a bootloader that offers it: SendPageAt sends the 'W'
    // frame without clearing what has come in (the reply to the page before may be there
    // already); ReceivePageWritten takes the next reply: the number a `w` names, or none for
    // anything else (a NAK, a reply lost or damaged). Neither sends again.
    bool SendPageAt(uint16_t number, const uint8_t* page, bool eraseNext);
    std::optional<uint16_t> ReceivePageWritten();

    // 'B' with divider d: true once the bootloader acknowledged it at the rate in force; it
    // then listens at its fastest rate / (d + 1). 'B' with no data, the check: true on its ACK
    // within `waitMs`. Neither is sent again: a switch that did not hold is left to time out.
    bool RequestRate(uint8_t divider);
    bool CheckRate(uint32_t waitMs);
    // The latest 'B' drew a NAK: the bootloader answered at the rate in force and stays there.
    bool LastRateRefused() const { return m_bRateRefused; }
    // How long a reply's next byte may take to come: kReplyTimeoutMs, or
    // kSwitchedReplyTimeoutMs while the line is at a switched rate. Each wake-up sets the
    // first again.
    void SetReplyTimeout(uint32_t milliseconds) { m_replyTimeoutMs = milliseconds; }

    // The latest frame could not be written whole.
    bool LastFrameUnsent() const { return m_bLastFrameUnsent; }
    // The latest Identify failed although the bootloader answered: it refused (NAK) an 'I'.
    bool IdentifyRefused() const { return m_bIdentifyRefused; }
    // The latest JumpToApplication failed on a refusal: a 'J' drew a NAK, so the bootloader
    // heard it and stayed. Otherwise no clean reply came: the jump may have been taken.
    bool JumpRefused() const { return m_bJumpRefused; }

    // The latest WritePage was acknowledged only in answer to a '4' follow-up, after a reply
    // to its 'P' frame that was not a clean ACK or NAK (none, cut short, damaged, another
    // code: perhaps stray bytes in place of a lost frame). The bootloader answers '4' with its
    // previous reply, which may be the ACK of the page before: this page may never have
    // arrived. Also when a refused follow-up may have hidden a written copy.
    bool LastPageUncertain() const { return m_bLastPageUncertain; }
    // The latest WritePage failed on a refusal: its last frame drew a NAK.
    bool LastPageRefused() const { return m_lastPageReply == REPLY_NAK; }

private:
    // The latest reply, an answer to 'I', as the identity it gives.
    BootloaderIdentity IdentityFromReply() const;
    enum class Try { Answered, Again, Unsent };
    // Up to `tries` of `attempt`, the line put back in step between them, and as many again
    // at each slower rate OnRepeatedFailure steps down to. True once one was answered.
    bool Persist(int tries, const std::function<Try()>& attempt);
    // The tag behind the first three data bytes of the latest reply, when it is there whole.
    void ReadTag(BootloaderIdentity& identity) const;
    // Our 'I' naming `address`, up to kIdentifyTries: true on an 'i' reply.
    bool OpenSessionFor(uint8_t address);
    void Notify(const std::function<void()>& hook) const;
    // The frame whose `length` data bytes stand in m_txFrame from byte 3.
    // `flush` first drops what has come in unasked; a frame sent while another is in flight
    // keeps it.
    bool SendPrepared(uint8_t code, uint8_t length, bool flush = true);
    // The 'W' frame in m_txFrame; its length.
    uint8_t PreparePageAt(uint16_t number, const uint8_t* page, bool eraseNext);
    uint16_t ReplyWord(size_t at) const {
        return static_cast<uint16_t>(m_rxData[at] | m_rxData[at + 1] << 8);
    }
    bool StopRequested() const { return OnQueryStop && OnQueryStop(); }

    CSerialPort& m_port;
    uint8_t m_txFrame[300] = {};
    // The data bytes of the latest reply, as far as they are kept; not cleared between replies.
    uint8_t m_rxData[20] = {};
    uint8_t m_rxLength = 0;  // the latest reply's length byte
    // The whole data of the latest `r` reply: a page does not fit the 20 bytes every other
    // reply is kept in, which stay as the protocol has them.
    uint8_t m_rxPage[255] = {};
    uint8_t m_pageSize = 64;
    uint32_t m_replyTimeoutMs = kReplyTimeoutMs;
    bool m_lastReplyHeard = false;
    bool m_bLastPageUncertain = false;
    uint8_t m_lastPageReply = REPLY_NONE;
    bool m_bIdentifyRefused = false;
    std::optional<uint8_t> m_sessionRefusedBy;
    bool m_bJumpRefused = false;
    bool m_bRateRefused = false;
    bool m_bLastFrameUnsent = false;
};

namespace platform {
// Pause on the caller's thread, as the protocol's fixed delays need. Not global: <windows.h>
// declares the system's own Sleep there.
void Sleep(int milliseconds);
}  // namespace platform
