#pragma once
// The serial bootloader's commands: identify, page write, follow-up and jump, plus the
// debug request. It decides the answers; the line and its timing are someone else's.

#include <cstdint>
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
    bool jumped = false;  // the application runs again
};

class Bootloader {
public:
    Bootloader(const TargetOptions& options, EventLog& log, FaultPlan& faults);

    // A wake-up starts a new session: pages from address 0 again, nothing to repeat.
    void StartSession();
    // A frame that came at the bootloader's rate. `mute`: check it, but neither act nor answer.
    Answer Handle(const ReceivedFrame& frame, bool mute);

    const FlashMemory& Flash() const { return m_flash; }
    unsigned PagesWritten() const { return m_pagesWritten; }
    const std::set<unsigned>& IdentifyFlags() const { return m_identifyFlags; }
    unsigned Jumps() const { return m_jumps; }

private:
    bool LengthIs(const ReceivedFrame& frame, size_t expected);
    // A frame the bootloader cannot take: the host's fault, unless the line is noisy.
    void Malformed(const std::string& text, bool garbledByFault = false);
    Answer Reply(uint8_t code, std::vector<uint8_t> data = {});
    Answer Identify(const ReceivedFrame& frame);
    Answer WritePage(const ReceivedFrame& frame);
    Answer Jump();
    Answer DebugBlock();

    const TargetOptions& m_options;
    EventLog& m_log;
    FaultPlan& m_faults;
    FlashMemory m_flash;
    size_t m_nextPage = 0;
    std::vector<uint8_t> m_lastReply;
    unsigned m_pagesWritten = 0;
    std::set<unsigned> m_identifyFlags;
    unsigned m_jumps = 0;
};

// "'I'" for a printable code, "0x2B" style otherwise.
std::string DescribeCode(uint8_t code);
