// SPDX-License-Identifier: MIT
#include "options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "direction_line.h"
#include "flash_memory.h"
#include "link/chip_table.h"
#include "link/device_table.h"
#include "link/tag.h"
#include "target_start.h"
#include "zentrik_version.h"

namespace {

using target_exit::kUsageError;
constexpr size_t kDefaultDebugSize = 4352;
constexpr uint16_t kOurVersion = 201;  // our bootloader's, which the tag comes with
// What our bootloader in a 2 KiB boot section offers, two frames in flight and sessions by
// address included.
constexpr uint8_t kTargetCapabilities =
    tag::kEveryCapability | tag::kCanOverlapFrames | tag::kCanAddressSessions;

constexpr const char* kLogFormat = R"(
The --log file holds one event a line, written as it happens:
  wake keyword <baud>         the application took ESC "upd_new_sw" (at its baud rate)
  wake address <n> <baud>     the application took ESC 'u' and the three digits of n
  identify flag=<0|1>         an 'I' frame and its encryption flag
  page <index> ack|nak        a 'P' frame and the answer (index counts from 0 at each 'I')
  followup                    a '4' frame: the last reply goes out again
  jump ack|nak                a 'J' frame and the answer
  debug <bytes>               the debug request and the size of the block sent for it
  violation <text>            the host broke the protocol (also on stderr; exit code 3)
  hangup                      the pty was closed on purpose (--hangup-after)
  line host|reply drop|damage --line-errors struck a byte the host sent or one of a reply
  garbled <text>              a frame the line may have garbled (--line-errors, --garble): no violation
  stall after <n> bytes       a frame whose next byte did not come within 200 ms: dropped, unanswered
  line frame lost             a frame that never reached the bootloader (--lose-frame, --lose-frames)
  page 0 stays erased         a 'J' after pages that did not end cleanly: refused
With --protocol 2 also:
  write page <n> ack|nak      a 'W' frame for page n and the answer
  checksum <first>+<count>    a 'C' frame over those pages
  read page <n>               an 'R' frame
  rate <baud>                 a 'B' frame switched the line; "rate <baud> confirmed" by its check
  rate 9600 again             a switch not confirmed, or 500 ms without a frame at it
  board address <n>           an 'A' frame: the application answers n after the next jump
  quiet: <why>                another board's session holds the line (an 'I' naming another
                              address, or a frame of ours outside a session of ours): nothing
                              but an 'I' is answered until the next one
  freeze                      the line takes no more data (--frozen, --freeze-after)
  line host not driven        --direction: a byte the host sent while its transmitter was off
  line target collision       --direction: the target sent while the host's transmitter was on
With --real-time also:
  line lost <n> bytes: the bootloader was busy with a frame (overrun)
                              the host sent while the target handled a frame, beyond the two
                              bytes the receiver holds (without two frames in flight)
Exit codes: 0 clean, 3 the host violated the protocol, 2 usage error, 1 the target failed.)";

// Decimal, or hexadecimal with 0x: "010" is ten, not an octal eight.
std::optional<uint64_t> ParseNumber(const std::string& text, uint64_t max) {
    int base = 10;
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value > max) {
        return std::nullopt;
    }
    return value;
}

// A numeric option taken as text, so that every number follows ParseNumber's one rule.
class NumberOptions {
public:
    explicit NumberOptions(CLI::App& app) : m_app(app) {}

    template <typename T>
    void Add(const std::string& name, T* target, uint64_t max, const std::string& help) {
        auto entry = std::make_unique<Entry>();
        entry->name = name;
        entry->max = max;
        entry->store = [target](uint64_t value) { *target = static_cast<T>(value); };
        entry->option = m_app.add_option(name, entry->text, help)->option_text("N");
        m_entries.push_back(std::move(entry));
    }

    // Converts what was given; false after reporting the first bad value.
    bool Apply() const {
        for (const auto& entry : m_entries) {
            if (entry->option->count() == 0) {
                continue;
            }
            const std::optional<uint64_t> value = ParseNumber(entry->text, entry->max);
            if (!value) {
                std::fprintf(stderr, "zentrik-target: %s: '%s' is not a number from 0 to %llu\n",
                             entry->name.c_str(), entry->text.c_str(),
                             static_cast<unsigned long long>(entry->max));
                return false;
            }
            entry->store(*value);
        }
        return true;
    }

    bool Given(const std::string& name) const {
        for (const auto& entry : m_entries) {
            if (entry->name == name) {
                return entry->option->count() > 0;
            }
        }
        return false;
    }

private:
    struct Entry {
        std::string name;
        std::string text;
        uint64_t max = 0;
        std::function<void(uint64_t)> store;
        CLI::Option* option = nullptr;
    };
    CLI::App& m_app;
    std::vector<std::unique_ptr<Entry>> m_entries;
};

// The codes the host's device table knows, so that a user picks one without reading the source.
std::string DeviceHelp() {
    std::string help = "device code of the 'i' reply (default 0x62):";
    const char* separator = " ";
    for (const DeviceInfo& device : Devices()) {
        char entry[64];
        std::snprintf(entry, sizeof entry, "%s0x%02X %s (%u KiB flash, %u-byte pages)", separator,
                      unsigned{device.code}, device.name,
                      static_cast<unsigned>(device.flashSize / 1024),
                      static_cast<unsigned>(PageSizeForCode(device.code)));
        help += entry;
        separator = ", ";
    }
    return help;
}

// What the tag of our build for `chip` offers, by the commands' letters and the rest by name.
std::string BuildContents(const ChipFacts& chip) {
    struct Part {
        uint8_t bit;
        const char* name;
    };
    static constexpr Part kParts[] = {
        {tag::kCanWritePageAt, "W"},       {tag::kCanChecksum, "C"},
        {tag::kCanReadPage, "R"},          {tag::kCanSwitchRate, "B"},
        {tag::kCanSetAddress, "A"},        {tag::kCanEraseAhead, "erase ahead"},
        {tag::kCanOverlapFrames, "two frames in flight"},
        {tag::kCanAddressSessions, "sessions by address"},
    };
    std::string contents;
    for (const Part& part : kParts) {
        if ((chip.capabilities & part.bit) != 0) {
            contents += (contents.empty() ? "" : ", ") + std::string(part.name);
        }
    }
    return contents;
}

std::string ChipHelp() {
    std::string help =
        "play our bootloader exactly as built for this chip: its device code, tag, application "
        "section and commands (a command its build lacks is a protocol violation); not with "
        "--device, --protocol, --loader-version, --capabilities or --tag-application-size.";
    for (const ChipFacts& chip : Chips()) {
        char entry[96];
        std::snprintf(entry, sizeof entry, "\n  %s (0x%02X): %u KiB boot section, ", chip.mcu,
                      unsigned{chip.deviceCode}, unsigned{chip.bootBytes} / 1024);
        help += entry + BuildContents(chip);
    }
    return help;
}

// --chip: the options it sets, refused beside the ones that would set them otherwise.
std::optional<int> ApplyChip(const std::string& mcu, const NumberOptions& numbers,
                             TargetOptions* options) {
    for (const char* setting : {"--device", "--protocol", "--loader-version", "--capabilities",
                                "--tag-application-size"}) {
        if (numbers.Given(setting)) {
            std::fprintf(stderr, "zentrik-target: --chip sets what %s would: give one of them\n",
                         setting);
            return kUsageError;
        }
    }
    const ChipFacts* chip = FindChipByName(mcu);
    options->deviceCode = chip->deviceCode;
    options->protocol = 2;  // and so our version
    options->capabilities = chip->capabilities;
    options->bootSectionBytes = chip->bootBytes;
    return std::nullopt;
}

std::vector<uint8_t> PatternBlock(size_t size) {
    std::vector<uint8_t> block(size);
    for (size_t i = 0; i < size; ++i) {
        block[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return block;
}

// Hexadecimal byte pairs, spaces between them allowed: "01 34 00 00" or "01340000".
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text) {
    std::string digits;
    for (const char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    if (digits.empty() || digits.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        uint8_t value = 0;
        const char* first = digits.data() + i;
        const auto [end, error] = std::from_chars(first, first + 2, value, 16);
        if (error != std::errc() || end != first + 2) {
            return std::nullopt;
        }
        bytes.push_back(value);
    }
    return bytes;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    content->assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// The options of the line and of the board's state, as text until the parse is over.
struct LineOptionTexts {
    std::string stray;
    std::string flashIn;
    unsigned badPage = 0;
    unsigned forgetPage = 0;
};

void AddLineOptions(CLI::App& app, NumberOptions& numbers, TargetOptions* options,
                    LineOptionTexts* texts) {
    FaultOptions& faults = options->faults;
    const uint64_t kUnsignedMax = std::numeric_limits<unsigned>::max();
    app.add_option("--flash-in", texts->flashIn,
                   "the flash at start (erased past its end); the application is in place unless "
                   "its first word is erased")
        ->option_text("FILE");
    app.add_flag("--no-application", options->noApplication,
                 "page 0 is erased, as an upload cut short leaves it: the target starts in its "
                 "bootloader");
    numbers.Add("--lose-frame", &faults.loseFrame, kUnsignedMax,
                "fault: the N-th frame (counted as for --lose-reply) is lost on the line and "
                "never reaches the bootloader");
    app.add_option("--stray", texts->stray,
                   "fault: the bytes the host hears in place of the reply that --lose-frame or "
                   "--lose-reply takes away, in hexadecimal (01, 0133, 01340000)")
        ->option_text("HEX");
    app.add_option("--lose-frames", faults.loseFrames,
                   "fault: lose each frame with this chance (seeded by --line-seed), 0x01 and up "
                   "to three more bytes in place of its reply")
        ->check(CLI::Range(0.0, 1.0))
        ->option_text("RATE");
    numbers.Add("--bad-page", &texts->badPage, kUnsignedMax,
                "fault: flash page N (counted from 0 at each 'I') never takes its data, so it "
                "is refused every time");
    numbers.Add("--forget-page", &texts->forgetPage, kUnsignedMax,
                "fault: flash page N (its number, from 0) keeps what it held, though its writes "
                "are acknowledged: only a read-back or a checksum finds it");
    app.add_flag("--frozen", faults.frozen,
                 "fault: the line takes no data from the start: the host's writes do not go "
                 "through");
    numbers.Add("--freeze-after", &faults.freezeAfter, kUnsignedMax,
                "fault: after the N-th frame (unanswered) the line takes no more data");
}

std::optional<int> ApplyLineOptions(const NumberOptions& numbers, const LineOptionTexts& texts,
                                    TargetOptions* options) {
    FaultOptions& faults = options->faults;
    if (numbers.Given("--bad-page")) {
        faults.badPage = texts.badPage;
    }
    if (numbers.Given("--forget-page")) {
        faults.forgetPage = texts.forgetPage;
    }
    if (!texts.stray.empty()) {
        const std::optional<std::vector<uint8_t>> stray = ParseHexBytes(texts.stray);
        if (!stray) {
            std::fprintf(stderr, "zentrik-target: --stray: '%s' is not bytes in hexadecimal\n",
                         texts.stray.c_str());
            return kUsageError;
        }
        faults.stray = *stray;
    }
    if (texts.flashIn.empty()) {
        return std::nullopt;
    }
    const size_t flashSize = FlashSizeForCode(options->deviceCode);
    if (!ReadWholeFile(texts.flashIn, &options->flashIn)) {
        std::fprintf(stderr, "zentrik-target: --flash-in: cannot read '%s'\n",
                     texts.flashIn.c_str());
        return kUsageError;
    }
    if (options->flashIn.size() > flashSize) {
        std::fprintf(stderr, "zentrik-target: --flash-in: '%s' holds %zu bytes, the flash %zu\n",
                     texts.flashIn.c_str(), options->flashIn.size(), flashSize);
        return kUsageError;
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> ParseOptions(int argc, char** argv, TargetOptions* options) {
    CLI::App app{
        "zentrik-target: a virtual target on a pseudo-terminal. It prints the pty's path as its "
        "first line, plays the application (wake-up at --app-baud) and the serial bootloader "
        "(frames at 9600) until SIGTERM or SIGINT, then prints a summary.",
        "zentrik-target"};
    app.footer(kLogFormat);
    FaultOptions& faults = options->faults;
    NumberOptions numbers(app);
    const uint64_t kUnsignedMax = std::numeric_limits<unsigned>::max();
    size_t debugSize = kDefaultDebugSize;
    size_t debugPauseAt = 0;
    std::string debugFile;
    std::string badFrame = "drop";
    uint16_t tagApplicationSize = 0;

    app.add_option("--link", options->linkPath, "also make PATH a symlink to the pty")
        ->option_text("PATH");
    numbers.Add("--device", &options->deviceCode, 0xFF, DeviceHelp());
    std::string chip;
    app.add_option("--chip", chip, ChipHelp())
        ->check([](const std::string& name) {
            return FindChipByName(name) != nullptr ? std::string() : "no chip '" + name + "'";
        })
        ->option_text("MCU");
    app.set_version_flag("--version", std::string("zentrik-target ") + kZentrikVersion);
    numbers.Add("--loader-version", &options->version, 0xFFFF,
                "bootloader version in hundredths (default 102 = 1.02; 201 with --protocol 2)");
    numbers.Add("--app-baud", &options->appBaud, std::numeric_limits<uint32_t>::max(),
                "baud rate at which the application hears the wake-up (default 9600)");
    numbers.Add("--address", &options->address, 0xFF,
                "0: wake on ESC \"upd_new_sw\"; 1..255: only on ESC 'u' and the three digits");
    app.add_option("--flash-out", options->flashOut, "write the flash image here at exit")
        ->option_text("FILE");
    app.add_option("--log", options->logPath, "event log, one event a line (see below)")
        ->option_text("FILE");
    numbers.Add("--debug-size", &debugSize, std::numeric_limits<uint32_t>::max(),
                "size of the debug block (default 4352)");
    app.add_option("--debug-file", debugFile, "content of the debug block")->option_text("FILE");
    numbers.Add("--debug-pause-at", &debugPauseAt, std::numeric_limits<uint32_t>::max(),
                "pause after this many bytes of the debug block");
    numbers.Add("--debug-pause-ms", &options->debugPauseMs, kUnsignedMax,
                "length of that pause (default 600)");
    app.add_flag("--real-time", options->realTime,
                 "pace bytes at the line rate both ways and model the page-write time");
    numbers.Add("--page-write-ms", &options->pageWriteMs, kUnsignedMax,
                "page-write time with --real-time (default 5)");
    numbers.Add("--reply-latency", &options->replyLatencyMs, 10000,
                "every reply leaves N ms after its frame at the earliest, as a USB adapter's "
                "latency timer holds it (16 ms on common ones; default 0)");
    app.add_flag("--echo", options->echo,
                 "the host's adapter hands back every byte the host sends, ahead of the reply "
                 "(a half-duplex RS-485 line)");
    numbers.Add("--echo-collision", &options->echoCollision, kUnsignedMax,
                "fault: with --echo, the echo of the host's N-th byte comes back changed, as "
                "another sender on the bus would change it");
    app.add_option("--direction", options->directionWiring, DirectionHelp("target"))
        ->check(DirectionWiringProblem)
        ->option_text("LINE");
    app.add_option("--direction-socket", options->directionSocket, kDirectionSocketHelp)
        ->option_text("PATH");
    numbers.Add("--protocol", &options->protocol, 2,
                "2: answer 'I' with our bootloader's tag and take its frames (pages by number, "
                "checksum, read-back, rate switch, board address); 1: the frames every "
                "bootloader takes (default)");
    numbers.Add("--fastest-rate", &options->fastestRate, 0xFFFFFF,
                "with --protocol 2: the fastest rate the tag offers; a rate switch's divider d "
                "sets it / (d + 1) (default 921600)");
    numbers.Add("--capabilities", &options->capabilities, 0xFF,
                "with --protocol 2: the tag's capability bits (docs/protocol2.md; default 0xFF, "
                "every command, two frames in flight and sessions by address); a command whose bit "
                "is clear is a "
                "protocol violation, as a build of our bootloader without it would not take "
                "it; without bit 6 (0x40) and with --real-time, bytes that come while the "
                "target handles a frame are lost beyond two, as the chip's receiver holds two");
    numbers.Add("--tag-application-size", &tagApplicationSize, 0xFFFF,
                "with --protocol 2: the application section the tag claims, in bytes (default: "
                "the flash below the 2 KiB boot section, or below --chip's); only the claim "
                "changes");
    app.add_flag("--silent", faults.silent, "fault: the bootloader never answers");
    app.add_flag("--no-wake", faults.noWake, "fault: the application ignores the wake-up");
    numbers.Add("--nak", &faults.nakPages, kUnsignedMax,
                "fault: NAK the first N page frames ('P', and 'W' with --protocol 2, counted "
                "together)");
    app.add_flag("--nak-jump", faults.nakJump, "fault: NAK the 'J' frame");
    app.add_flag("--nak-rate", faults.nakRate,
                 "fault: with --protocol 2, NAK every 'B' frame (a switch and its check)");
    numbers.Add("--lose-reply", &faults.loseReply, kUnsignedMax,
                "fault: swallow the reply to the N-th frame (1-based, every frame counts)");
    numbers.Add("--corrupt", &faults.corruptReply, kUnsignedMax,
                "fault: wrong checksum in the reply to the N-th frame");
    numbers.Add(
        "--garble", &faults.garbleFrame, kUnsignedMax,
        "fault: the N-th frame (counted as for --lose-reply) arrives damaged, as a noisy line "
        "leaves it; --bad-frame says what the bootloader does then");
    numbers.Add("--noise", &faults.noiseBytes, kUnsignedMax,
                "fault: N junk bytes (never 0x01) before every reply");
    app.add_flag("--babble", faults.babble,
                 "fault: once woken, junk bytes instead of replies (at 9600 baud's pace with "
                 "--real-time, at 115200's otherwise)");
    numbers.Add("--hangup-after", &faults.hangupAfter, kUnsignedMax,
                "fault: close the pty after the N-th frame, then exit");
    app.add_option("--bad-frame", badFrame,
                   "a frame with a wrong checksum: nak answers it, drop stays silent (default)")
        ->check(CLI::IsMember({"nak", "drop"}))
        ->option_text("nak|drop");
    app.add_option("--line-errors", faults.lineErrors,
                   "fault: drop or damage each byte the host sends and each byte of a reply with "
                   "this chance, at most one a frame (so its checksum always shows it)")
        ->check(CLI::Range(0.0, 1.0))
        ->option_text("RATE");
    numbers.Add("--line-errors-above", &faults.lineErrorsAbove,
                std::numeric_limits<uint32_t>::max(),
                "with --line-errors: they strike only while the line runs faster than N baud, as "
                "on a cable that carries the slower rates cleanly");
    numbers.Add("--line-seed", &faults.lineSeed, std::numeric_limits<uint32_t>::max(),
                "seed of the line errors and lost frames (default 1)");
    LineOptionTexts lineTexts;
    AddLineOptions(app, numbers, options, &lineTexts);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : kUsageError;
    }
    if (!numbers.Apply()) {
        return kUsageError;
    }
    faults.badFrame = badFrame == "nak" ? BadFrame::Nak : BadFrame::Drop;
    // Before the flash is read: the chip sets its size.
    if (!chip.empty()) {
        if (const std::optional<int> code = ApplyChip(chip, numbers, options)) {
            return code;
        }
    }
    if (const std::optional<int> code = ApplyLineOptions(numbers, lineTexts, options)) {
        return code;
    }
    if (options->protocol == 0) {
        std::fprintf(stderr, "zentrik-target: --protocol is 1 or 2\n");
        return kUsageError;
    }
    if (!numbers.Given("--loader-version") && options->protocol >= 2) {
        options->version = kOurVersion;
    }
    if (numbers.Given("--tag-application-size")) {
        options->tagApplicationSize = tagApplicationSize;
    }
    if (numbers.Given("--capabilities") && options->protocol < 2) {
        std::fprintf(stderr, "zentrik-target: --capabilities needs --protocol 2\n");
        return kUsageError;
    }
    if (!numbers.Given("--capabilities") && chip.empty()) {
        options->capabilities = kTargetCapabilities;
    }
    if (options->fastestRate < 9600) {
        std::fprintf(stderr, "zentrik-target: --fastest-rate must be 9600 or more\n");
        return kUsageError;
    }
    if (options->appBaud == 0) {
        std::fprintf(stderr, "zentrik-target: --app-baud must be above 0\n");
        return kUsageError;
    }
    if (!debugFile.empty() && numbers.Given("--debug-size")) {
        std::fprintf(stderr, "zentrik-target: give --debug-size or --debug-file, not both\n");
        return kUsageError;
    }
    if (!debugFile.empty()) {
        if (!ReadWholeFile(debugFile, &options->debugBlock)) {
            std::fprintf(stderr, "zentrik-target: --debug-file: cannot read '%s'\n",
                         debugFile.c_str());
            return kUsageError;
        }
    } else {
        options->debugBlock = PatternBlock(debugSize);
    }
    if (options->directionWiring.empty() != options->directionSocket.empty()) {
        std::fprintf(stderr, "zentrik-target: --direction and --direction-socket go together\n");
        return kUsageError;
    }
    if (numbers.Given("--debug-pause-at")) {
        options->debugPauseAt = debugPauseAt;
    }
    return std::nullopt;
}
