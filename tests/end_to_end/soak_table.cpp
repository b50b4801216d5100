// SPDX-License-Identifier: MIT
#include "soak_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "chain_run.h"

namespace {

// Page 0 stays erased after an upload that does not end in a jump: whether the doubt was
// right shows in the pages after it.
bool HoldsAllButPageZero(const Bytes& flash, const Bytes& image, size_t pageBytes) {
    return flash.size() >= image.size() &&
           std::equal(image.begin() + static_cast<std::ptrdiff_t>(pageBytes), image.end(),
                      flash.begin() + static_cast<std::ptrdiff_t>(pageBytes));
}

// The virtual target logs "jump ack"; the simulated chip's application greets its line.
bool Started(const std::vector<std::string>& log) {
    return std::any_of(log.begin(), log.end(), [](const std::string& event) {
        return event == "jump ack" || event.rfind("uart text", 0) == 0;
    });
}

// The line's faults as both targets log them (not the losses of a rate switch).
bool Struck(const std::vector<std::string>& log) {
    return std::any_of(log.begin(), log.end(), [](const std::string& event) {
        for (const char* fault : {"line host ", "line reply ", "line chip ", "line frame lost"}) {
            if (event.rfind(fault, 0) == 0) {
                return true;
            }
        }
        return false;
    });
}

// The line under the box's text ("  page 3 (0x00C0) of 64 was ..."), numbers, what is in
// brackets and all that follows a colon left out, so that runs which ended the same way
// count together.
std::string ReasonOf(const std::string& err) {
    const size_t lineEnd = err.find('\n');
    std::string detail = lineEnd == std::string::npos ? err : err.substr(lineEnd + 1);
    detail = detail.substr(0, std::min(detail.find('\n'), detail.find(':')));
    std::string reason;
    bool inBrackets = false;
    for (const char c : detail) {
        inBrackets = (inBrackets || c == '(') && c != ')';
        const bool digit = c >= '0' && c <= '9';
        if (!inBrackets && c != ')' && (!digit || reason.empty() || reason.back() != 'N')) {
            reason += digit ? 'N' : c;
        }
    }
    // "page N , page N , page N  of N were ...": one list whatever its length.
    for (const std::string& from : {std::string("  "), std::string("page N , page N")}) {
        for (size_t at = reason.find(from); at != std::string::npos; at = reason.find(from)) {
            reason.replace(at, from.size(), from == "  " ? " " : "page N");
        }
    }
    const size_t start = reason.find_first_not_of(' ');
    return start == std::string::npos ? err.substr(0, lineEnd) : reason.substr(start);
}

}  // namespace

uint32_t SoakSeeds(uint32_t usual) {
    const char* asked = std::getenv("ZENTRIK_SOAK_RUNS");
    if (asked == nullptr || *asked == '\0') {
        return usual;
    }
    const long runs = std::strtol(asked, nullptr, 10);
    return runs > 0 ? static_cast<uint32_t>(runs) : usual;
}

SoakTally RunSoak(uint32_t seeds, size_t atOnce, const Bytes& image, size_t pageBytes,
                  double runLimitSeconds, const std::function<SoakRun(uint32_t seed)>& upload) {
    SoakTally tally;
    std::mutex lock;
    const auto start = std::chrono::steady_clock::now();
    RunConcurrently(seeds, atOnce, [&](size_t index) {
        const auto seed = static_cast<uint32_t>(index + 1);
        const SoakRun run = upload(seed);
        const bool exact(FlashHolds(run.flash, image));
        const bool started = Started(run.log);
        const std::lock_guard<std::mutex> guard(lock);
        tally.struck += Struck(run.log) ? 1 : 0;
        EXPECT_EQ(run.targetExit, 0) << "seed " << seed << ": " << run.targetStderr;
        EXPECT_LT(run.cli.seconds, runLimitSeconds) << "seed " << seed;
        tally.startedWrong += started && !exact ? 1 : 0;
        EXPECT_FALSE(started && !exact) << "seed " << seed << ": started on a wrong flash";
        if (run.cli.exitCode == 0) {
            const bool verified = Contains(run.cli.out, "\"verified\":true");
            ++(verified ? tally.verified : tally.certain);
            tally.wrongSuccess += exact ? 0 : 1;
            EXPECT_TRUE(exact) << "seed " << seed << ": a wrong flash reported as success";
            return;
        }
        tally.rightUnsure += HoldsAllButPageZero(run.flash, image, pageBytes) ? 1 : 0;
        ++tally.reasons[ReasonOf(run.cli.err)];
        ++(Contains(run.cli.err, "File upload not confirmed!") ? tally.uncertain : tally.failed);
        EXPECT_EQ(run.cli.exitCode, 1) << "seed " << seed << ": " << run.cli.err;
    });
    tally.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return tally;
}

void PrintSoakHeader(const std::string& title) {
    std::printf("%s\n", title.c_str());
    std::printf("  %-40s %5s %7s %8s %9s %14s %7s %22s %21s %24s %7s\n", "line", "runs", "struck",
                "certain", "verified", "not confirmed", "failed", "wrong flash, success",
                "started, flash wrong", "flash right, no success", "wall s");
    std::fflush(stdout);
}

void PrintSoakRow(const std::string& line, const SoakTally& tally) {
    std::printf("  %-40s %5u %7u %8u %9u %14u %7u %22u %21u %24u %7.1f\n", line.c_str(),
                tally.Runs(), tally.struck, tally.certain, tally.verified, tally.uncertain,
                tally.failed, tally.wrongSuccess, tally.startedWrong, tally.rightUnsure,
                tally.wallSeconds);
    for (const auto& [reason, count] : tally.reasons) {
        std::printf("    %5u  %s\n", count, reason.c_str());
    }
    std::fflush(stdout);
}

void ExpectSoakHolds(const SoakTally& tally, uint32_t seeds) {
    EXPECT_EQ(tally.Runs(), seeds);
    EXPECT_EQ(tally.wrongSuccess, 0u);
    EXPECT_EQ(tally.startedWrong, 0u);
    // The line must really have been bad, and not so bad that nothing gets through.
    EXPECT_GT(tally.struck, tally.Runs() / 4);
    EXPECT_GT(tally.certain + tally.verified, 0u);
}
