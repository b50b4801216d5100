// SPDX-License-Identifier: MIT
#pragma once
// The serial bootloader's commands: identify, page write, follow-up and jump, plus the
// debug request. It decides the answers; the line and its timing are someone else's.
// It keeps our firmware's rules: pages count from 0 at each 'I' (none before one), page 0 is
// held back until the jump, and a jump after pages were written starts the application only
// when they ended cleanly (an ACKed page; with protocol 2 also a written page or a checksum):
// otherwise page 0 stays erased and it stays put. With protocol 2 it adds our bootloader's
// tag and frames: pages by number, checksum, read-back, rate switch, board address, and
// sessions by address: our frames only in a session our 'I' opened for this board, and
// nothing at all once an 'I' named another.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "event_log.h"
#include "fault_plan.h"
#include "flash_memory.h"
#include "frame_reader.h"
#include "options.h"

struct Answer {
    enum class Kind { None, Reply, DebugBlock };
    Kind kind = Kind::None;
    std::vector<uint8_t> bytes;  // the reply frame as it should be, or the debug block
    bool afterPageWrite = false;
    bool jumped = false;    // the application runs again
    uint32_t switchTo = 0;  // the line's new rate once the reply has gone out, 0 for none
};

class Bootloader {
public:
    Bootloader(const TargetOptions& options, EventLog& log, FaultPlan& faults);

    // Entered from the application: no 'I' yet, and a follow-up gets a NAK.
    void Enter();
    // A frame that came at the bootloader's rate. `mute`: check it, but neither act nor answer.
    Answer Handle(const ReceivedFrame& frame, bool mute);
    // A frame whose next byte never came in time: dropped unanswered, so a follow-up gets a
    // NAK and the page goes again.
    void FrameStalled();
    // Something other than a frame came after the last reply (a byte outside a frame, a
    // pause past the stall limit): a 'J' now follows no clean end.
    void CleanEndLost() { m_lastWasAckedPage = false; }
    // Whether a reset would start an application: page 0 is not erased.
    bool ApplicationPresent() const { return !m_firstPageErased; }

    // The address the application answers once it runs again: set by 'A', else the option's.
    uint8_t BoardAddress() const { return m_boardAddress; }
    bool SpeaksProtocol2() const { return m_options.protocol >= 2; }
    // The tag carries the board address and our frames need a session our 'I' opened for it.
    bool AddressesSessions() const;

    const FlashMemory& Flash() const { return m_flash; }
    unsigned PagesWritten() const { return m_pagesWritten; }
    const std::set<unsigned>& IdentifyFlags() const { return m_identifyFlags; }
    unsigned Jumps() const { return m_jumps; }

private:
    bool LengthIs(const ReceivedFrame& frame, size_t expected);
    // A frame the bootloader cannot take: the host's fault, unless the line is noisy.
    void Malformed(const std::string& text, bool garbledByFault = false);
    Answer Reply(uint8_t code, std::vector<uint8_t> data = {});
    // A command this build does not carry: ours answers a NAK, as the firmware does; another
    // bootloader is played as one that ignores it.
    Answer Unknown(bool mute);
    Answer Identify(const ReceivedFrame& frame);
    Answer WritePage(const ReceivedFrame& frame);
    Answer Jump();
    Answer DebugBlock();
    void ForgetLastReply();
    // The line holds another board's session: nothing but an 'I' is heard until the next one.
    void KeepQuiet(const std::string& why);
    Answer Protocol2(const ReceivedFrame& frame);
    Answer WritePageAt(const ReceivedFrame& frame);
    Answer Checksum(const ReceivedFrame& frame);
    Answer ReadPage(const ReceivedFrame& frame);
    Answer SwitchRate(const ReceivedFrame& frame);
    Answer SetBoardAddress(const ReceivedFrame& frame);
    // A reply a follow-up cannot repeat: it gets a NAK instead.
    Answer DataReply(uint8_t code, std::vector<uint8_t> data);
    // The first page written in a session takes page 0 out of the flash until the jump.
    void HoldFirstPage();
    size_t ApplicationPages() const;
    // With the erase ahead offered: `page` is erased, unless it is page 0 or past the section.
    void EraseAhead(size_t page);
    uint8_t FlashByte(size_t address) const;

    const TargetOptions& m_options;
    EventLog& m_log;
    FaultPlan& m_faults;
    FlashMemory m_flash;
    bool m_identified = false;  // an 'I' since the bootloader was entered
    size_t m_nextPage = 0;
    std::vector<uint8_t> m_lastReply;
    unsigned m_pagesWritten = 0;
    bool m_pagesSinceEntry = false;
    bool m_lastWasAckedPage = false;  // the last frame heard was an ACKed 'P' or its '4'
    std::optional<std::vector<uint8_t>> m_heldFirstPage;
    bool m_firstPageErased = false;
    std::set<unsigned> m_identifyFlags;
    unsigned m_jumps = 0;
    bool m_encrypted = false;
    uint8_t m_boardAddress = 0;
    bool m_addressed = false;  // the session was opened by our 'I' naming this board
    bool m_quiet = false;
};

// "'I'" for a printable code, "0x2B" style otherwise.
std::string DescribeCode(uint8_t code);
