// SPDX-License-Identifier: MIT
#pragma once
// What the virtual target plays and which faults it injects, as chosen on its command line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the bootloader does with a frame whose checksum is wrong.
enum class BadFrame { Drop, Nak };

struct FaultOptions {
    bool silent = false;              // the bootloader never answers
    bool noWake = false;              // the application ignores the wake-up
    unsigned nakPages = 0;            // the first N 'P' frames are refused
    bool nakJump = false;             // 'J' is refused
    bool nakRate = false;             // every 'B' (a switch and its check) is refused
    unsigned loseReply = 0;           // 1-based frame number whose reply is swallowed, 0 for none
    unsigned corruptReply = 0;        // 1-based frame number whose reply has a wrong checksum
    unsigned garbleFrame = 0;         // 1-based frame number that arrives as if damaged on the line
    unsigned noiseBytes = 0;          // junk bytes before every reply's start byte
    bool babble = false;              // once woken, junk instead of any reply
    unsigned hangupAfter = 0;         // 1-based frame number after which the pty is closed
    unsigned loseFrame = 0;           // 1-based frame number that never reaches the bootloader
    std::vector<uint8_t> stray;       // what the host hears in place of a swallowed reply
    double loseFrames = 0;            // chance that a frame is lost, stray bytes from 0x01 instead
    std::optional<unsigned> badPage;  // page index whose flash never takes its data
    std::optional<unsigned> forgetPage;  // page whose writes are acknowledged but never kept
    bool frozen = false;                 // the line takes no data from the start
    unsigned freezeAfter = 0;            // 1-based frame number after which it takes no more
    BadFrame badFrame = BadFrame::Drop;
    double lineErrors = 0;  // chance that a byte of a frame is dropped or damaged, either way
    uint32_t lineSeed = 1;  // seeds the line errors, so a run can be played again
    uint32_t lineErrorsAbove = 0;  // the line errors strike only at rates above this; 0: at any
};

struct TargetOptions {
    std::string linkPath;
    uint8_t deviceCode = 0x62;
    uint16_t version = 102;  // 200 with --protocol 2 unless --loader-version says otherwise
    uint32_t appBaud = 9600;
    uint8_t address = 0;
    std::string flashOut;
    std::string logPath;
    std::vector<uint8_t> debugBlock;
    std::optional<size_t> debugPauseAt;
    unsigned debugPauseMs = 600;
    // The flash at start; the application is in place unless its first word is erased.
    std::vector<uint8_t> flashIn;
    bool noApplication = false;
    bool realTime = false;
    unsigned pageWriteMs = 5;
    unsigned replyLatencyMs = 0;
    // The host's adapter hands back every byte it sends (half duplex); the echo of the N-th
    // byte comes back changed, as in a collision (0 for none).
    bool echo = false;
    unsigned echoCollision = 0;
    // The adapter's transmitter is switched by the host's RTS or DTR, whose changes come to
    // this socket (see direction_line.h); empty: it switches by itself.
    std::string directionWiring;
    std::string directionSocket;
    // 2: our bootloader's tag in the answer to 'I' and the frames it allows (docs/protocol2.md).
    unsigned protocol = 1;
    uint32_t fastestRate = 921600;  // in the tag: the rate of the switch's divider 0
    // The tag's capability bits: only the commands they name are taken, the others are a
    // host's mistake (as on a build of our bootloader without them).
    uint8_t capabilities = 0;  // set from --capabilities, else what ours offers
    // What the tag claims as the application section, in bytes; none: what the flash holds
    // below the boot section. A claim past the flash plays a damaged or foreign tag.
    std::optional<uint16_t> tagApplicationSize;
    // With protocol 2: the flash past the application section (--chip sets it from the chip
    // table, with the device code, protocol, version and capabilities of our build).
    uint32_t bootSectionBytes = 2048;
    FaultOptions faults;
};

// Parses the command line. Returns the exit code when the program should end at once
// (after --help, or a usage error already reported on stderr).
std::optional<int> ParseOptions(int argc, char** argv, TargetOptions* options);
