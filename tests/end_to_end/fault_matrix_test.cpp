// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "chain_run.h"
#include "support/file_contents.h"
#include "support/hex_records.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

// The image is 16 pages of a mega8, so the frames of an upload are numbered: 'I' 1, the pages
// 2 to 17, 'J' 18. A check sends 'I' 1 and 'J' 2; a dump sends only 'J' 1 (its request is no
// frame).
constexpr size_t kImageBytes = 1024;
constexpr size_t kDebugBytes = 4352;
constexpr double kUsualLimitSeconds = 20;
// A line that takes no data must end a run within a few seconds, with its cause.
constexpr double kFrozenLimitSeconds = 10;
// What a run may take before it is killed: a host that hangs must not hold up the matrix.
constexpr double kRunTimeoutSeconds = 60;
// Runs of one family at once; the families themselves are CTest tests of their own, which
// `ctest -j` runs side by side.
constexpr size_t kRunsAtOnce = 8;

enum class Op { Check, UploadRaw, UploadHex, Dump };
constexpr Op kOps[] = {Op::Check, Op::UploadRaw, Op::UploadHex, Op::Dump};
constexpr const char* kOpNames[] = {"check", "upload raw", "upload HEX", "dump"};

constexpr const char* kCheckOk = "Target check OK!";
constexpr const char* kUploadOk = "File upload OK!";
constexpr const char* kDumpOk = "Debug file created!";
constexpr const char* kNoBootloader = "No response from bootloader!";
constexpr const char* kCheckFailed = "Error checking target!";
constexpr const char* kWriteFailed = "Error writing Flash!";
constexpr const char* kUncertain = "File upload not confirmed!";
constexpr const char* kJumpNotAcked = "Jump not acknowledged!";
constexpr const char* kPortLost = "the port was lost";
constexpr const char* kWriteTimedOut = "write timed out";

// What one operation must end with: its exit code (kAnyOutcome: 0 or 1, for a seeded noisy
// line) and a phrase of what it prints.
constexpr int kAnyOutcome = -1;
struct Expect {
    int exit;
    const char* says;
};

struct Fault {
    const char* name;
    std::vector<std::string> args;
    Expect check;
    Expect upload;  // raw and HEX alike: the same pages go out
    Expect dump;
    bool hangsUp = false;  // the pty is gone afterwards: nothing left to release
    double limitSeconds = kUsualLimitSeconds;
};

const Expect kOkCheck{0, kCheckOk};
const Expect kOkUpload{0, kUploadOk};
const Expect kOkDump{0, kDumpOk};
const Expect kJumpWarning{1, kJumpNotAcked};

struct FaultFamily {
    const char* name;  // the CTest test's suffix
    std::vector<Fault> faults;
};

// Every fault the virtual target can play, alone and in the combinations that matter, by
// family; the slowest first within each, so that they overlap the rest.
const std::vector<FaultFamily> kFamilies = {
    {"silence",
     {
         {"babble once woken",
          {"--babble"},
          {1, kCheckFailed},
          {1, kNoBootloader},
          {1, "Debug info too long!"}},
         {"silent bootloader",
          {"--silent"},
          {1, kCheckFailed},
          {1, kNoBootloader},
          {1, "Failed to receive debug info!"}},
         {"application deaf to the wake-up",
          {"--no-wake"},
          {1, kCheckFailed},
          {1, kNoBootloader},
          {1, "Failed to receive debug info!"}},
     }},
    {"refusals_and_lost_replies",
     {
         {"no fault", {}, kOkCheck, kOkUpload, kOkDump},
         {"first two pages refused", {"--nak", "2"}, kOkCheck, kOkUpload, kOkDump},
         {"first page refused four times", {"--nak", "4"}, kOkCheck, {1, kWriteFailed}, kOkDump},
         {"jump refused", {"--nak-jump"}, kJumpWarning, kJumpWarning, kJumpWarning},
         // The bootloader has jumped; the host's second 'J' goes to the application.
         {"reply to frame 1 lost", {"--lose-reply", "1"}, kOkCheck, kOkUpload, kJumpWarning},
         {"reply to page 1 lost", {"--lose-reply", "3"}, kOkCheck, {1, kUncertain}, kOkDump},
         {"reply to frame 1 damaged", {"--corrupt", "1"}, kOkCheck, kOkUpload, kJumpWarning},
         {"reply to page 1 damaged", {"--corrupt", "3"}, kOkCheck, {1, kUncertain}, kOkDump},
         {"noise before every reply", {"--noise", "5"}, kOkCheck, kOkUpload, kOkDump},
     }},
    {"lost_lines",
     {
         {"hang-up at frame 1",
          {"--hangup-after", "1"},
          {1, kPortLost},
          {1, kPortLost},
          {1, kPortLost},
          true},
         {"hang-up at page 3", {"--hangup-after", "5"}, kOkCheck, {1, kWriteFailed}, kOkDump, true},
         {"page 3 never takes its data", {"--bad-page", "3"}, kOkCheck, {1, kWriteFailed}, kOkDump},
         {"line frozen from the start",
          {"--frozen"},
          {1, kWriteTimedOut},
          {1, kWriteTimedOut},
          {1, kWriteTimedOut},
          false,
          kFrozenLimitSeconds},
         {"line frozen at page 3",
          {"--freeze-after", "5"},
          kOkCheck,
          {1, kWriteTimedOut},
          kOkDump,
          false,
          kFrozenLimitSeconds},
     }},
    {"damaged_frames",
     {
         {"frame 1 damaged, ignored", {"--garble", "1"}, kOkCheck, kOkUpload, kOkDump},
         {"frame 1 damaged, refused",
          {"--bad-frame", "nak", "--garble", "1"},
          kOkCheck,
          kOkUpload,
          kOkDump},
         // Silence after a page frame: the repeated ACK may be the page before's.
         {"page 1 damaged, ignored", {"--garble", "3"}, kOkCheck, {1, kUncertain}, kOkDump},
         {"page 1 damaged, refused",
          {"--bad-frame", "nak", "--garble", "3"},
          kOkCheck,
          kOkUpload,
          kOkDump},
         // The refused follow-up may hide a page that was written: sent again, it lands twice.
         {"page 1 written, reply lost, follow-up damaged and refused",
          {"--bad-frame", "nak", "--lose-reply", "3", "--garble", "4"},
          kOkCheck,
          {1, kUncertain},
          kOkDump},
         {"page 1 written, reply damaged, follow-up damaged and refused",
          {"--bad-frame", "nak", "--corrupt", "3", "--garble", "4"},
          kOkCheck,
          {1, kUncertain},
          kOkDump},
         {"page 1 written, reply lost, follow-up damaged and ignored",
          {"--lose-reply", "3", "--garble", "4"},
          kOkCheck,
          {1, kUncertain},
          kOkDump},
         // A page lost on the line with stray bytes in its place: the ACK that the follow-up
         // fetches is the page before's, so the upload must not pass for whole.
         {"page 1 lost, 01 in its place",
          {"--lose-frame", "3", "--stray", "01"},
          kOkCheck,
          {1, kUncertain},
          kOkDump},
         {"page 1 lost, 01 33 in its place",
          {"--lose-frame", "3", "--stray", "0133"},
          kOkCheck,
          {1, kUncertain},
          kOkDump},
         {"page 1 lost, 01 34 00 00 in its place",
          {"--lose-frame", "3", "--stray", "01340000"},
          kOkCheck,
          {1, kUncertain},
          kOkDump},
         {"reply to page 1 lost, 01 33 in its place",
          {"--lose-reply", "3", "--stray", "0133"},
          kOkCheck,
          {1, kUncertain},
          kOkDump},
     }},
    {"random_noise",
     {
         {"frames lost at random, stray bytes in their place",
          {"--lose-frames", "0.05", "--line-seed", "3"},
          {kAnyOutcome, ""},
          {kAnyOutcome, ""},
          {kAnyOutcome, ""}},
         {"noisy line, damaged frames ignored",
          {"--line-errors", "0.01", "--line-seed", "5"},
          {kAnyOutcome, ""},
          {kAnyOutcome, ""},
          {kAnyOutcome, ""}},
         {"noisy line, damaged frames refused",
          {"--bad-frame", "nak", "--line-errors", "0.01", "--line-seed", "5"},
          {kAnyOutcome, ""},
          {kAnyOutcome, ""},
          {kAnyOutcome, ""}},
     }},
};

const Expect& ExpectFor(const Fault& fault, Op op) {
    switch (op) {
        case Op::Check:
            return fault.check;
        case Op::Dump:
            return fault.dump;
        default:
            return fault.upload;
    }
}

struct Files {
    Bytes image = SeededBytes(kImageBytes, 77);
    std::string raw;
    std::string hex;
};

std::vector<std::string> Command(Op op, const Files& files, const std::string& dir) {
    switch (op) {
        case Op::Check:
            return {"check"};
        case Op::UploadRaw:
            return {"upload", files.raw};
        case Op::UploadHex:
            return {"upload", files.hex};
        case Op::Dump:
            return {"dump", "-o", dir + "/debug.bin"};
    }
    return {};
}

// True when the target heard a 'J' after it had taken a page.
bool JumpAfterPages(const std::vector<std::string>& log) {
    bool pages = false;
    for (const std::string& line : log) {
        pages = pages || (line.starts_with("page ") && line.ends_with(" ack"));
        if (pages && line.starts_with("jump ")) {
            return true;
        }
    }
    return false;
}

// Everything that is wrong with one run; nothing when it ended as it should.
std::vector<std::string> Problems(const Fault& fault, Op op, const Files& files,
                                  const ChainRun& run, const std::string& dir) {
    std::vector<std::string> problems;
    const Expect& expect = ExpectFor(fault, op);
    const int exit = run.cli.exitCode;
    const std::string said = run.cli.out + run.cli.err;
    const char* success = op == Op::Check ? kCheckOk : op == Op::Dump ? kDumpOk : kUploadOk;
    if (expect.exit == kAnyOutcome ? exit != 0 && exit != 1 : exit != expect.exit) {
        problems.push_back("exit code " + std::to_string(exit));
    }
    // A check or a dump says how its first half went before the jump: only an upload's
    // success text stands for the whole run.
    const bool upload = op == Op::UploadRaw || op == Op::UploadHex;
    if (!Contains(said, expect.says) || (exit == 0 && !Contains(said, success)) ||
        (upload && exit != 0 && Contains(said, success))) {
        problems.push_back("said: " + said);
    }
    if (run.cli.seconds > fault.limitSeconds) {
        problems.push_back("took " + std::to_string(run.cli.seconds) + " s");
    }
    if (!fault.hangsUp && !run.portFree) {
        problems.push_back("the port was not released");
    }
    if (run.targetExit != 0) {
        problems.push_back("the target saw the protocol broken: " + run.targetStderr);
    }
    if (exit == 0 && upload && !FlashHolds(run.flash, files.image)) {
        problems.push_back("success, but the flash is not the image");
    }
    // A doubtful or failed upload must not start what it left: no 'J' once pages went in,
    // unless the 'J' itself is what failed; the board keeps page 0 erased in its bootloader.
    if (upload && exit != 0 && !Contains(said, kJumpNotAcked) && JumpAfterPages(run.log)) {
        problems.push_back("a 'J' after an upload that did not succeed");
    }
    if (upload && exit != 0 && HasLine(run.log, "jump ack") &&
        !FlashHolds(run.flash, files.image)) {
        problems.push_back("the application was started on a flash that is not the image");
    }
    if (exit == 0 && op == Op::Dump &&
        ReadBytes(dir + "/debug.bin") != TargetDebugBlock(kDebugBytes)) {
        problems.push_back("success, but debug.bin is not the target's block");
    }
    return problems;
}

class FaultMatrix : public testing::TestWithParam<size_t> {};

// (check, upload raw, upload HEX, dump) x every fault of a family: exit code, message, bounded
// time, port released, the protocol kept, and after every success the flash (or debug.bin) as
// it should be.
TEST_P(FaultMatrix, EveryOperationEndsRightUnderEveryFault) {
    const FaultFamily& family = kFamilies[GetParam()];
    const std::vector<Fault>& faults = family.faults;
    ScratchDir shared;
    Files files;
    files.raw = shared.Write("app.bin", files.image);
    files.hex = shared.Write("app.hex", HexText(files.image));
    const size_t cases = faults.size() * std::size(kOps);
    std::vector<std::string> cells(cases);
    std::mutex lock;
    unsigned passed = 0;
    RunConcurrently(cases, kRunsAtOnce, [&](size_t index) {
        const Fault& fault = faults[index / std::size(kOps)];
        const Op op = kOps[index % std::size(kOps)];
        ScratchDir dir;
        const ChainRun run =
            RunChain(fault.args, Command(op, files, dir.Path()), dir.Path(), kRunTimeoutSeconds);
        const std::vector<std::string> problems = Problems(fault, op, files, run, dir.Path());
        char cell[32];
        std::snprintf(cell, sizeof cell, "%s %d %4.1fs", problems.empty() ? "ok" : "FAIL",
                      run.cli.exitCode, run.cli.seconds);
        const std::lock_guard<std::mutex> guard(lock);
        cells[index] = cell;
        passed += problems.empty() ? 1 : 0;
        for (const std::string& problem : problems) {
            ADD_FAILURE() << fault.name << ", " << kOpNames[static_cast<size_t>(op)] << ": "
                          << problem;
        }
    });
    std::printf("%-62s",
                (std::string("fault matrix, ") + family.name + ": exit code and time").c_str());
    for (const char* name : kOpNames) {
        std::printf(" %-13s", name);
    }
    std::printf("\n");
    for (size_t row = 0; row < faults.size(); ++row) {
        std::printf("%-62s", faults[row].name);
        for (size_t column = 0; column < std::size(kOps); ++column) {
            std::printf(" %-13s", cells[row * std::size(kOps) + column].c_str());
        }
        std::printf("\n");
    }
    std::printf("fault matrix, %s: %u of %zu cases as expected\n", family.name, passed, cases);
    std::fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(Families, FaultMatrix, testing::Range(size_t{0}, kFamilies.size()),
                         [](const testing::TestParamInfo<size_t>& family) {
                             return std::string(kFamilies[family.param].name);
                         });

}  // namespace
