// SPDX-License-Identifier: MIT
// read, verify and set-address against the virtual target speaking our bootloader's frames,
// and their refusal by any other bootloader.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/json_value.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

constexpr unsigned kPage = 128;          // the mega32's
constexpr unsigned kSectionPages = 240;  // its application section, 30720 bytes
const std::vector<std::string> kMega32 = {"--protocol", "2", "--device", "0x91"};

ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), test_paths::CliExe());
    return RunProcess(args);
}

// Bytes no two pages share, so a page read from the wrong place shows.
Bytes Pattern(size_t size, unsigned seed = 0) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 7) * 7 + seed);
    }
    return bytes;
}

// The target's flash as it starts: `bytes`, then erased.
std::vector<std::string> WithFlash(const ScratchDir& dir, const Bytes& bytes) {
    std::vector<std::string> args = kMega32;
    args.insert(args.end(), {"--flash-in", dir.Write("flash-in.bin", bytes)});
    return args;
}

Bytes Section(const Bytes& start) {
    Bytes section(kSectionPages * kPage, 0xFF);
    std::copy(start.begin(), start.end(), section.begin());
    return section;
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

JsonObject LastResult(const std::string& out) {
    JsonObject result;
    for (const std::string& line : LinesOf(out)) {
        JsonValue value;
        std::string error;
        if (ParseJson(line, &value, &error) && value.IsObject() &&
            value.Object().at("event").String() == "result") {
            result = value.Object();
        }
    }
    return result;
}

TEST(ReadCommand, WritesThePagesAsBytesOrAsIntelHexAtTheirAddresses) {
    ScratchDir dir;
    const Bytes flash = Pattern(3000);
    const Bytes section = Section(flash);
    VirtualTarget target(WithFlash(dir, flash));
    const struct {
        const char* file;
        std::vector<std::string> pages;
        unsigned first;
        unsigned count;
    } cases[] = {
        {"whole.bin", {}, 0, kSectionPages},        {"part.bin", {"--pages", "2-5"}, 2, 4},
        {"one.bin", {"--pages", "23"}, 23, 1},      {"whole.hex", {}, 0, kSectionPages},
        {"part.hex", {"--pages", "20-30"}, 20, 11},
    };
    size_t pagesRead = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = {"read",          "-q", "-P",
                                         target.Device(), "-o", dir.Path(c.file)};
        args.insert(args.end(), c.pages.begin(), c.pages.end());
        const ProcessResult run = Cli(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        pagesRead += c.count;
        const auto begin = section.begin() + c.first * kPage;
        const Bytes expected(begin, begin + c.count * kPage);
        if (std::string(c.file).ends_with(".bin")) {
            EXPECT_EQ(ReadBytes(dir.Path(c.file)), expected);
            continue;
        }
        // Read back in as any HEX file is: the pages at their addresses, erased around them.
        const ProcessResult convert = Cli({"convert", dir.Path(c.file), "-q", "--page-size", "128",
                                           "-o", dir.Path("converted.bin")});
        ASSERT_EQ(convert.exitCode, 0) << convert.err;
        Bytes placed((c.first + c.count) * kPage, 0xFF);
        std::copy(expected.begin(), expected.end(), placed.begin() + c.first * kPage);
        const Bytes converted = ReadBytes(dir.Path("converted.bin"));
        ASSERT_LE(converted.size(), placed.size());
        EXPECT_EQ(converted, Bytes(placed.begin(), placed.begin() + converted.size()));
        EXPECT_TRUE(std::all_of(placed.begin() + converted.size(), placed.end(), [](uint8_t byte) {
            return byte == 0xFF;
        })) << "only erased records may be left out";
    }
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    const std::vector<std::string> log = target.LogLines();
    size_t reads = 0;
    for (const std::string& line : log) {
        reads += line.starts_with("read page ") ? 1 : 0;
    }
    EXPECT_EQ(reads, pagesRead) << "a clean line needs each page once";
    EXPECT_EQ(CountLines(log, "jump ack"), std::size(cases));
    // Every read is confirmed by checksums, in ranges of 32 pages: the whole section's first
    // and last, once for each whole read.
    EXPECT_EQ(CountLines(log, "checksum 0+32"), 2u);
    EXPECT_EQ(CountLines(log, "checksum 224+16"), 2u);
}

// "-" is standard output: the pages alone there, the text on stderr; with --json, which
// writes there too, a usage error before anything is woken.
TEST(ReadCommand, ADashSendsThePagesToStandardOutput) {
    ScratchDir dir;
    const Bytes flash = Pattern(1024, 2);
    VirtualTarget target(WithFlash(dir, flash));
    const ProcessResult run = Cli({"read", "-P", target.Device(), "--pages", "0-1", "-o", "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()),
              Bytes(flash.begin(), flash.begin() + 2 * kPage));
    EXPECT_NE(run.err.find("Flash read OK!\n  256 bytes (pages 0-1) in stdout\n"),
              std::string::npos)
        << run.err;
    const ProcessResult json = Cli({"read", "-P", target.Device(), "-o", "-", "--json"});
    EXPECT_EQ(json.exitCode, 2);
    EXPECT_NE(json.out.find("\"usage_error\""), std::string::npos) << json.out;
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_EQ(CountLines(target.LogLines(), "jump ack"), 1u) << "the usage error woke nothing";
}

// A reply that does not come through whole asks for the page again; what is saved is the
// flash all the same.
TEST(ReadCommand, APageWhoseReplyWasLostOrDamagedIsReadAgain) {
    ScratchDir dir;
    const Bytes flash = Pattern(1024, 5);
    // Frames count from the 'I': the third is the read of page 1.
    for (const std::vector<std::string>& fault : {std::vector<std::string>{"--lose-reply", "3"},
                                                  {"--corrupt", "3"},
                                                  {"--garble", "3"},
                                                  {"--lose-frame", "3", "--stray", "01"},
                                                  {"--noise", "7"}}) {
        SCOPED_TRACE(fault[0]);
        std::vector<std::string> args = WithFlash(dir, flash);
        args.insert(args.end(), fault.begin(), fault.end());
        VirtualTarget target(args);
        const ProcessResult run =
            Cli({"read", "-q", "-P", target.Device(), "--pages", "0-7", "-o", dir.Path("out.bin")});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadBytes(dir.Path("out.bin")), flash);
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }
}

// Whatever ends a read early, an existing file keeps what it held and nothing is left beside
// it.
// Long replies garbled above 400 kbaud (1 % of the bytes), none below: the pages that fail
// there step the line down, and the read goes on to the whole section at 230400.
TEST(ReadCommand, PagesThatFailAtASwitchedRateStepTheLineDownAndGoOn) {
    ScratchDir dir;
    const Bytes flash = Pattern(6000, 4);
    std::vector<std::string> args = WithFlash(dir, flash);
    args.insert(args.end(), {"--real-time", "--line-errors", "0.01", "--line-errors-above",
                             "400000", "--line-seed", "3"});
    VirtualTarget target(args);
    const ProcessResult run =
        Cli({"read", "-q", "-v", "-P", target.Device(), "-o", dir.Path("out.bin")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir.Path("out.bin")), Section(flash));
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_EQ(CountLines(target.LogLines(), "rate 230400 confirmed"), 1u);
    EXPECT_EQ(CountLines(target.LogLines(), "jump ack"), 1u);
}

TEST(ReadCommand, AReadThatFailsLeavesAnExistingFileAsItWas) {
    const struct {
        std::vector<std::string> target;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, {}, "does not offer page read"},
        {kMega32, {"--pages", "239-240"}, "pages 239-240 lie past the application section"},
        {{"--protocol", "2", "--hangup-after", "5"}, {}, "Error reading Flash!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        ScratchDir dir;
        const std::string file = dir.Write("flash.hex", std::string("older contents\n"));
        VirtualTarget target(c.target);
        std::vector<std::string> args = {"read", "-P", target.Device(), "-o", file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(ReadText(file), "older contents\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                std::filesystem::directory_iterator()),
                  1);
        target.Stop();
    }
}

// Ctrl-C in the middle of the pages: the run ends within a second, says so, and the older
// file is untouched, with nothing left beside it.
TEST(ReadCommand, CtrlCMidwayLeavesAnExistingFileAsItWas) {
    ScratchDir dir;
    const std::string file = dir.Write("flash.bin", std::string("older contents\n"));
    std::vector<std::string> args = WithFlash(dir, Pattern(3000));
    args.push_back("--real-time");
    VirtualTarget target(args);
    // At 9600 the whole section takes half a minute.
    pid_t pid = -1;
    ASSERT_EQ(SpawnProcess({test_paths::CliExe(), "read", "-P", target.Device(), "--frame-baud",
                            "9600", "-o", file},
                           dir.Path("out.txt"), dir.Path("err.txt"), &pid),
              0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    const auto stopped = std::chrono::steady_clock::now();
    const std::optional<int> status = WaitForExit(pid, std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "still reading after Ctrl-C";
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(2500));
    EXPECT_EQ(ExitCodeOf(*status), 130);
    EXPECT_NE(ReadText(dir.Path("err.txt")).find("Interrupted!"), std::string::npos)
        << ReadText(dir.Path("err.txt"));
    EXPECT_EQ(ReadText(file), "older contents\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "flash.bin" || name == "flash-in.bin" || name == "out.txt" ||
                    name == "err.txt")
            << name;
    }
    target.Stop();
}

// Any other bootloader is told from its answer to 'I', and so is ours built without the
// command: none of the command's frames goes out (the virtual target would take one as a
// protocol violation), and its application runs again.
TEST(Protocol2Commands, AreRefusedWithoutTheTagOrItsBitBeforeAnyFrameOfTheirs) {
    ScratchDir dir;
    const std::string image = dir.Write("fw.bin", Pattern(300));
    const std::vector<std::string> untagged = {"--loader-version", "150"};
    // Pages by number and the erase ahead only.
    const std::vector<std::string> without = {"--protocol", "2", "--capabilities", "0x09"};
    // 2.00, whose checksum was the frames' own CRC-16.
    const std::vector<std::string> first = {"--protocol", "2", "--loader-version", "200"};
    const char* const kOurs = " needs our bootloader 2.01 or later";
    const char* const kBuild = " needs a build of our bootloader that has it";
    const struct {
        std::vector<std::string> target;
        std::vector<std::string> args;
        const char* says;
        const char* needs;
    } cases[] = {
        {untagged,
         {"read", "-o", dir.Path("out.bin")},
         "(version 1.50) does not offer page read: read",
         kOurs},
        {untagged, {"verify", image}, "(version 1.50) does not offer checksums: verify", kOurs},
        {untagged,
         {"set-address", "7"},
         "(version 1.50) does not offer the board address: set-address",
         kOurs},
        {without,
         {"read", "-o", dir.Path("out.bin")},
         "(version 2.01) does not offer page read: read",
         kBuild},
        {without, {"verify", image}, "(version 2.01) does not offer checksums: verify", kBuild},
        {first, {"verify", image}, "(version 2.00) does not offer checksums: verify", kOurs},
        {first,
         {"read", "-o", dir.Path("out.bin")},
         "(version 2.00) does not offer page read: read",
         kOurs},
        {without,
         {"set-address", "7"},
         "(version 2.01) does not offer the board address: set-address",
         kBuild},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        VirtualTarget target(c.target);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-P", target.Device(), "--json"});
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("Bootloader Error: Command not offered by the bootloader!\n  " +
                               target.Device() + ": the bootloader there " + c.says + c.needs),
                  std::string::npos)
            << run.err;
        const JsonObject result = LastResult(run.out);
        ASSERT_FALSE(result.empty()) << run.out;
        EXPECT_EQ(result.at("result").String(), "failed");
        EXPECT_EQ(result.at("problem").String(), "Command not offered by the bootloader! " +
                                                     target.Device() + ": the bootloader there " +
                                                     c.says + c.needs);
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_EQ(CountLines(target.LogLines(), "jump ack"), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.bin")));
}

// A tag that claims more application section than the chip has flash (0xFFFF on a mega32)
// is refused alike by every command after the identify, naming both sizes: a read would
// otherwise ask for pages past the flash, a verify take an image larger than it.
TEST(Protocol2Commands, ATagThatClaimsMoreThanTheFlashIsRefusedByEveryCommand) {
    ScratchDir dir;
    const std::string image = dir.Write("fw.bin", Pattern(32769));
    const std::string small = dir.Write("small.bin", Pattern(300));
    std::vector<std::string> claim = kMega32;
    claim.insert(claim.end(), {"--tag-application-size", "0xFFFF"});
    const std::vector<std::vector<std::string>> commands = {
        {"check"},         {"upload", small},    {"read", "-o", dir.Path("out.bin")},
        {"verify", image}, {"set-address", "7"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        VirtualTarget target(claim);
        std::vector<std::string> args = command;
        args.insert(args.end(), {"-P", target.Device(), "-q"});
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("Bootloader Error: Bootloader tag does not fit the device!\n  the "
                               "bootloader's tag gives an application section of 65535 bytes; "
                               "the mega32 has 32768 bytes of flash"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        for (const std::string& line : target.LogLines()) {
            EXPECT_FALSE(line.starts_with("write page") || line.starts_with("read page") ||
                         line.starts_with("checksum") || line.starts_with("board address"))
                << line;
        }
        EXPECT_EQ(CountLines(target.LogLines(), "jump ack"), 1u) << "the application runs again";
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.bin")));
}

TEST(VerifyCommand, MatchesTheImageOrNamesThePagesThatDiffer) {
    ScratchDir dir;
    const Bytes flash = Pattern(3000, 9);
    Bytes changed = flash;
    changed[3 * kPage + 5] ^= 0x01;
    changed[7 * kPage] ^= 0x80;
    changed[9 * kPage - 1] ^= 0x10;
    const struct {
        Bytes image;
        int exitCode;
        const char* says;
        std::vector<double> differing;
    } cases[] = {
        {flash, 0, "Flash matches the file!\n  pages 0-23 as in ", {}},
        {changed,
         1,
         "Bootloader Warning: Flash differs from the file!\n  page 3 (0x0180), pages 7-8 "
         "(0x0380-0x047F) of pages 0-23 differ from ",
         {3, 7, 8}},
        // A short last page goes out with its tail erased, so that is what it is compared with.
        {Bytes(flash.begin(), flash.begin() + 700),
         1,
         "page 5 (0x0280) of pages 0-5 differs from ",
         {5}},
    };
    VirtualTarget target(WithFlash(dir, flash));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const std::string image = dir.Write("image.bin", c.image);
        const ProcessResult run = Cli({"verify", image, "-P", target.Device(), "--json"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.says + image), std::string::npos) << run.err;
        const JsonObject result = LastResult(run.out);
        ASSERT_FALSE(result.empty()) << run.out;
        EXPECT_EQ(result.at("matches").Bool(), c.differing.empty());
        std::vector<double> differing;
        for (const JsonValue& page : result.at("differing_pages").Array()) {
            differing.push_back(page.Number());
        }
        EXPECT_EQ(differing, c.differing);
    }
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    const Bytes after = target.Flash();
    ASSERT_GE(after.size(), kSectionPages * kPage);
    EXPECT_EQ(Bytes(after.begin(), after.begin() + kSectionPages * kPage), Section(flash))
        << "verify writes nothing";
}

TEST(SetAddressCommand, TheApplicationAnswersTheNewAddressOnceItRunsAgain) {
    VirtualTarget target(kMega32);
    const ProcessResult set = Cli({"set-address", "7", "-P", target.Device(), "--json"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_NE(set.err.find("Board address set!\n  the application started again and answers "
                           "address 7 (-a 7) from now on\n"),
              std::string::npos)
        << set.err;
    EXPECT_EQ(LastResult(set.out).at("address").Number(), 7);
    const ProcessResult check = Cli({"check", "-q", "-a", "7", "-P", target.Device()});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    const ProcessResult back = Cli({"set-address", "0", "-q", "-a", "7", "-P", target.Device()});
    EXPECT_EQ(back.exitCode, 0) << back.err;
    const ProcessResult plain = Cli({"check", "-q", "-P", target.Device()});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    const std::vector<std::string> log = target.LogLines();
    EXPECT_EQ(CountLines(log, "board address 7"), 1u);
    EXPECT_EQ(CountLines(log, "board address 0"), 1u);
}

}  // namespace

namespace {

// `bytes` with each of `pages` changed.
Bytes WithPagesChanged(Bytes bytes, const std::vector<unsigned>& pages) {
    for (const unsigned page : pages) {
        bytes[page * kPage + 3] ^= 0x5A;
    }
    return bytes;
}

// The pages the target wrote by number, in the order it took them.
std::vector<unsigned> PagesWritten(const std::vector<std::string>& log) {
    std::vector<unsigned> pages;
    for (const std::string& line : log) {
        if (line.starts_with("write page ") && line.ends_with(" ack")) {
            pages.push_back(static_cast<unsigned>(std::stoul(line.substr(11))));
        }
    }
    return pages;
}

}  // namespace

// Only the pages that differ go out, and page 0 with them whenever any does: the first page
// written takes page 0 into the bootloader's keeping, and the jump writes back the image's own.
TEST(UploadChangedOnly, WritesThePagesThatDifferAndPageZeroWithThem) {
    const Bytes flash = Pattern(30 * kPage, 3);
    const struct {
        std::vector<unsigned> changed;
        std::vector<unsigned> written;
    } cases[] = {
        {{5, 12}, {0, 5, 12}}, {{5, 6}, {0, 5, 6}}, {{0}, {0}}, {{29}, {0, 29}}, {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.changed));
        ScratchDir dir;
        const Bytes image = WithPagesChanged(flash, c.changed);
        VirtualTarget target(WithFlash(dir, flash));
        const ProcessResult run =
            Cli({"upload", dir.Write("fw.bin", image), "--changed-only", "-P", target.Device()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("verified: the bootloader's checksum of the 30 pages matches"),
                  std::string::npos)
            << run.out;
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        const std::vector<std::string> log = target.LogLines();
        EXPECT_EQ(PagesWritten(log), c.written);
        EXPECT_EQ(CountLines(log, "jump ack"), 1u);
        const Bytes after = target.Flash();
        ASSERT_GE(after.size(), image.size());
        EXPECT_EQ(Bytes(after.begin(), after.begin() + static_cast<long>(image.size())), image);
    }
}

// A page refused on the way leaves the board in its bootloader, page 0 still held and so
// erased, never started; the next run finds page 0 differing and writes it back.
TEST(UploadChangedOnly, AFailureLeavesPageZeroErasedAndTheNextRunWritesItBack) {
    ScratchDir dir;
    const Bytes flash = Pattern(30 * kPage, 4);
    const std::string image = dir.Write("fw.bin", WithPagesChanged(flash, {7, 12}));
    Bytes left;
    {
        std::vector<std::string> args = WithFlash(dir, flash);
        args.insert(args.end(), {"--bad-page", "12"});
        VirtualTarget target(args);
        const ProcessResult run = Cli({"upload", image, "--changed-only", "-P", target.Device()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("page 12 (0x0600) was not taken by the bootloader"),
                  std::string::npos)
            << run.err;
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_EQ(CountLines(target.LogLines(), "jump ack"), 0u);
        left = target.Flash();
        ASSERT_GE(left.size(), kPage);
        EXPECT_TRUE(std::all_of(left.begin(), left.begin() + kPage, [](uint8_t byte) {
            return byte == 0xFF;
        })) << "page 0 stays erased until a whole image is in";
    }
    VirtualTarget again(WithFlash(dir, left));
    const ProcessResult run = Cli({"upload", image, "--changed-only", "-q", "-P", again.Device()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(again.Stop(), 0) << again.Stderr();
    EXPECT_EQ(PagesWritten(again.LogLines()), (std::vector<unsigned>{0, 12}));
    EXPECT_EQ(CountLines(again.LogLines(), "jump ack"), 1u);
}

// Refused before anything is written: by a bootloader without pages by number and checksums
// (its application started again), and for an image that goes flagged encrypted (nothing
// woken).
TEST(UploadChangedOnly, IsRefusedWhereTheFlashCannotBeComparedWithTheImage) {
    ScratchDir dir;
    const Bytes bytes = Pattern(300);
    {
        VirtualTarget target;
        const ProcessResult run =
            Cli({"upload", dir.Write("fw.bin", bytes), "--changed-only", "-P", target.Device()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(target.Device() +
                               ": the bootloader there (version 1.02) does not offer pages by "
                               "number and checksums: upload --changed-only needs our "
                               "bootloader 2.01 or later"),
                  std::string::npos)
            << run.err;
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_EQ(CountLines(target.LogLines(), "jump ack"), 1u);
    }
    VirtualTarget target(kMega32);
    const ProcessResult run =
        Cli({"upload", dir.Write("fw.enc", bytes), "--changed-only", "-P", target.Device()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("goes flagged encrypted, and --changed-only compares"),
              std::string::npos)
        << run.err;
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(target.LogLines().empty()) << "nothing was woken";
}
