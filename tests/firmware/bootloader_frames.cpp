// SPDX-License-Identifier: MIT
#include "bootloader_frames.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "image/flash_image.h"
#include "image/hex_parser.h"
#include "support/file_contents.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kIdentifyInterval = 50ms;
// Far past the reset window, so a late answer fails a test and does not hang it.
constexpr auto kIdentifyLimit = 2s;
// The window after an external reset is 500 ms; the rest is margin for a loaded machine.
constexpr auto kPastTheResetWindow = 1200ms;

size_t ChipSaid(const std::vector<std::string>& log) {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.starts_with("uart text");
    }));
}

}  // namespace

std::vector<Bytes> ExamplePages(const ChipCase& chip, uint32_t baud) {
    const std::string path = firmware_paths::Example(chip, baud);
    auto image = std::make_unique<FlashImage>();
    HexRefusal refusal;
    EXPECT_TRUE(ParseHex(ReadText(path), *image, refusal)) << path << ": " << refusal.reason;
    std::vector<Bytes> pages;
    for (size_t at = 0; at < image->ImageLength(chip.pageBytes); at += chip.pageBytes) {
        pages.emplace_back(image->Bytes() + at, image->Bytes() + at + chip.pageBytes);
    }
    return pages;
}

testing::AssertionResult OpenSession(HostLine& line, const ChipCase& chip, uint8_t encryption,
                                     uint8_t address) {
    const Bytes expected = InfoReply(chip, address);
    const Bytes answer = line.IdentifyUntilAnswered(Identify(encryption));
    if (answer.empty()) {
        return testing::AssertionFailure()
               << "the " << chip.mcu << " answered no identify within "
               << std::chrono::duration_cast<std::chrono::seconds>(kSessionLimit).count() << " s";
    }
    if (answer != expected) {
        return testing::AssertionFailure()
               << "the " << chip.mcu << " answered an identify with "
               << testing::PrintToString(answer) << ", not " << testing::PrintToString(expected);
    }
    if (chip.Can(p2::kCanAddressSessions)) {
        const Bytes ours = line.Exchange(p2::IdentifyAt(address, encryption), expected.size());
        if (ours != expected) {
            return testing::AssertionFailure()
                   << "the " << chip.mcu << " answered our identify for @" << unsigned{address}
                   << " with " << testing::PrintToString(ours);
        }
    }
    return testing::AssertionSuccess();
}

Bytes IdentifyUntilAnswered(HostLine& line) {
    return line.IdentifyUntilAnswered(Identify(), kIdentifyInterval, kIdentifyLimit);
}

uint8_t Page0Mark(const ChipCase& chip, const Bytes& debugBlock) {
    const size_t at = DebugBlockBytes(chip) - 3;
    EXPECT_GT(debugBlock.size(), at) << "a whole debug block";
    return debugBlock.size() > at ? debugBlock[at] : 0xFF;
}

bool StaysInItsBootloaderAfterAReset(SimulatedTarget& target, HostLine& line) {
    const size_t saidBefore = ChipSaid(target.LogLines());
    target.PressReset();
    std::this_thread::sleep_for(kPastTheResetWindow);
    const bool silent = ChipSaid(target.LogLines()) == saidBefore;
    line.Read(4096, 100ms);
    line.Write(Identify());
    // Whatever the tag's length, an answer to 'I'.
    const Bytes answer = line.Read(64);
    return silent && answer.size() > 1 && answer[1] == REPLY_INFO;
}
