// SPDX-License-Identifier: MIT
// A power cut at any instant of an upload never leaves a board that starts a torn or half-new
// application: it comes back in its bootloader (or, before the upload touched anything, with
// the old application whole, or after the jump, with the new one), and a fresh upload brings
// it back. The simulated chip tears what the cut operation was changing, each bit from before
// or after it (zentrik-avr --power-cut). Every stage on all five chips: page 0's erase and
// write densely, the page-0 mark on either side, every other page once. The suite runs a
// seeded sample of the table; ZENTRIK_FULL_POWER_CUTS=1 runs all of it and prints the figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bootloader_frames.h"
#include "chip_cases.h"
#include "host_line.h"
#include "simulated_target.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 5s;
constexpr auto kLookLimit = 1500ms;
constexpr uint32_t kNewBaud = 115200;  // the new image greets at its own rate
constexpr size_t kSample = 5;

enum class Outcome { StaysInItsBootloader, OldApplication, NewApplication, Neither };

const char* Name(Outcome outcome) {
    switch (outcome) {
        case Outcome::StaysInItsBootloader:
            return "stays in its bootloader";
        case Outcome::OldApplication:
            return "the old application, whole";
        case Outcome::NewApplication:
            return "the new application, whole";
        default:
            return "neither: a torn application started, or none";
    }
}

struct Cut {
    unsigned operation;  // as zentrik-avr counts them: the mark, erase and write of each page...
    double fraction;
    uint32_t seed;
};

// The upload's storage operations: the mark (untrusted), each page's erase and write, the mark
// (trusted) at the jump. Page 0's two at 21 instants each, the marks at 3, the rest once.
std::vector<Cut> Table(size_t pages) {
    std::vector<Cut> cuts;
    const unsigned last = static_cast<unsigned>(2 * pages + 2);
    for (unsigned operation = 1; operation <= last; ++operation) {
        const bool pageZero = operation == 2 || operation == 3;
        const bool mark = operation == 1 || operation == last;
        const unsigned steps = pageZero ? 20 : mark ? 2 : 0;
        for (unsigned step = 0; step <= steps; ++step) {
            const double fraction = steps == 0 ? 0.5 : static_cast<double>(step) / steps;
            cuts.push_back({operation, fraction, operation * 100 + step});
        }
    }
    return cuts;
}

// Page 0's windows always, and a seeded pick of the rest.
std::vector<Cut> Sample(const std::vector<Cut>& table, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Cut> windows;
    std::vector<Cut> rest;
    for (const Cut& cut : table) {
        (cut.operation == 2 || cut.operation == 3 ? windows : rest).push_back(cut);
    }
    std::shuffle(windows.begin(), windows.end(), random);
    std::shuffle(rest.begin(), rest.end(), random);
    std::vector<Cut> sample(windows.begin(), windows.begin() + 2);
    sample.insert(sample.end(), rest.begin(), rest.begin() + (kSample - 2));
    return sample;
}

bool Logged(const SimulatedTarget& target, const std::string& text) {
    const std::vector<std::string> log = target.LogLines();
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& line) { return line.starts_with(text); });
}

class PowerCuts : public testing::TestWithParam<ChipCase> {
protected:
    // The new image by pages, its checksum, its jump: as our host uploads it.
    bool Upload(HostLine& line, const SimulatedTarget& target, bool stopAtTheCut) {
        for (size_t page = 0; page < newPages.size(); ++page) {
            const Bytes reply = line.Exchange(p2::WritePageAt(page, newPages[page]), 6);
            if (stopAtTheCut && Logged(target, "power cut")) {
                return false;
            }
            EXPECT_EQ(reply, p2::PageWritten(page));
        }
        const Bytes checksum =
            line.Exchange(p2::Checksum(0, newPages.size()), p2::kChecksumReplyBytes);
        const Bytes jump = line.Exchange(Frame(frame::kJump));
        if (stopAtTheCut && Logged(target, "power cut")) {
            return false;
        }
        EXPECT_EQ(checksum, p2::ChecksumReply(0, newPages.size(), Joined()));
        EXPECT_EQ(jump, Frame(REPLY_ACK));
        return true;
    }
    Bytes Joined() const {
        Bytes all;
        for (const Bytes& page : newPages) {
            all.insert(all.end(), page.begin(), page.end());
        }
        return all;
    }
    // What the chip does once the power is back.
    Outcome Look(HostLine& line, SimulatedTarget& target) {
        const ChipCase& chip = GetParam();
        EXPECT_TRUE(target.WaitForLogLine("reset power-on", kStartLimit));
        const auto end = std::chrono::steady_clock::now() + kLookLimit;
        while (std::chrono::steady_clock::now() < end) {
            const std::vector<std::string> log = target.LogLines();
            if (CountLines(log, GreetingLine(chip, 9600, 0)) > 1) {
                return Outcome::OldApplication;
            }
            if (CountLines(log, GreetingLine(chip, kNewBaud, 0)) > 0) {
                return Outcome::NewApplication;
            }
            line.Write(Identify());
            const Bytes reply = line.Read(64, 100ms);
            if (reply.size() > 2 && reply[0] == frame::kStart && reply[1] == REPLY_INFO) {
                return Outcome::StaysInItsBootloader;
            }
        }
        return Outcome::Neither;
    }
    Outcome CutOnce(const Cut& cut) {
        const ChipCase& chip = GetParam();
        SimulatedTarget target(
            chip, TargetSetup()
                      .WithApp(firmware_paths::Example(chip, 9600))
                      .With({"--power-cut",
                             std::to_string(cut.operation) + ":" + std::to_string(cut.fraction),
                             "--power-cut-seed", std::to_string(cut.seed)}));
        HostLine line(target.Device());
        EXPECT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 0), kStartLimit));
        line.Read(4096, 100ms);
        line.WakeUp(WakeKeyword());
        EXPECT_TRUE(OpenSession(line, chip));
        Outcome outcome = Outcome::NewApplication;
        if (!Upload(line, target, true)) {
            outcome = Look(line, target);
            if (outcome == Outcome::StaysInItsBootloader) {
                line.Read(4096, 100ms);
                EXPECT_TRUE(OpenSession(line, chip));
                EXPECT_TRUE(Upload(line, target, false)) << "a fresh upload brings it back";
                EXPECT_TRUE(target.WaitForLogLine(GreetingLine(chip, kNewBaud, 0), kStartLimit));
            }
        }
        EXPECT_EQ(target.Stop(), 0) << "the chip did not crash";
        // An application that greets may still be a torn one: what started is byte for byte
        // the image it should be.
        if (outcome == Outcome::OldApplication || outcome == Outcome::NewApplication) {
            const std::vector<Bytes>& pages =
                outcome == Outcome::OldApplication ? oldPages : newPages;
            const Bytes flash = target.Flash();
            for (size_t page = 0; page < pages.size(); ++page) {
                const auto at = flash.begin() + static_cast<std::ptrdiff_t>(page * chip.pageBytes);
                if (!std::equal(pages[page].begin(), pages[page].end(), at)) {
                    return Outcome::Neither;
                }
            }
        }
        return outcome;
    }

    std::vector<Bytes> oldPages = ExamplePages(GetParam(), 9600);
    std::vector<Bytes> newPages = ExamplePages(GetParam(), kNewBaud);
};

TEST_P(PowerCuts, NoInstantOfAnUploadLeavesATornApplicationThatStarts) {
    const bool full = std::getenv("ZENTRIK_FULL_POWER_CUTS") != nullptr;
    const std::vector<Cut> table = Table(newPages.size());
    const unsigned last = static_cast<unsigned>(2 * newPages.size() + 2);
    std::map<std::string, unsigned> figures;
    for (const Cut& cut : full ? table : Sample(table, GetParam().deviceCode)) {
        SCOPED_TRACE("operation " + std::to_string(cut.operation) + " at " +
                     std::to_string(cut.fraction));
        const Outcome outcome = CutOnce(cut);
        const bool beforeAnyPage = cut.operation == 1;
        const bool atTheJump = cut.operation == last;
        const bool sound = outcome == Outcome::StaysInItsBootloader ||
                           (beforeAnyPage && outcome == Outcome::OldApplication) ||
                           (atTheJump && outcome == Outcome::NewApplication);
        EXPECT_TRUE(sound) << Name(outcome);
        const std::string where = cut.operation == 2   ? "page 0 erase"
                                  : cut.operation == 3 ? "page 0 write"
                                  : beforeAnyPage      ? "mark before the pages"
                                  : atTheJump          ? "mark at the jump"
                                                       : "other pages";
        ++figures[where + ": " + Name(outcome)];
    }
    for (const auto& [what, count] : figures) {
        std::cout << GetParam().mcu << " " << what << ": " << count << "\n";
    }
}

INSTANTIATE_TEST_SUITE_P(AllChips, PowerCuts, testing::ValuesIn(AllChips()), ChipName);

}  // namespace
