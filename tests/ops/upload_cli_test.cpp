// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>

#include "support/flash_compare.h"
#include "support/hex_records.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/terminal_run.h"
#include "support/virtual_target.h"
#include "upload_test_support.h"

namespace {

// The CLI run from `dir`, where a HEX upload leaves its "$temp.bin".
ProcessResult Cli(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/env", "-C", dir, test_paths::CliExe()});
    return RunProcess(args);
}

// The CLI with its output on a pseudo-terminal, as a user at a terminal sees it.
std::string CliOnTerminal(std::vector<std::string> args) {
    args.insert(args.begin(), test_paths::CliExe());
    return RunOnTerminal(args);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A success that our bootloader's checksum confirmed says so after its closing box and in the
// JSON result; one to a bootloader without the tag is not called verified.
TEST(UploadCommand, AVerifiedUploadSaysSo) {
    ScratchDir dir;
    const std::string image = dir.Write("app.bin", PatternBytes(300));
    for (const bool tagged : {true, false}) {
        SCOPED_TRACE(tagged ? "tagged" : "tagless");
        std::vector<std::string> args = {"--device", "0x62"};
        if (tagged) {
            args.insert(args.end(), {"--protocol", "2"});
        }
        VirtualTarget target(args);
        const ProcessResult text = Cli(dir.Path(), {"upload", image, "-P", target.Device()});
        EXPECT_EQ(text.exitCode, 0) << text.err;
        const std::string line =
            "File upload OK!\nverified: the bootloader's checksum of the 5 pages matches the "
            "image\n";
        EXPECT_EQ(text.out.find(line) != std::string::npos, tagged) << text.out;
        const ProcessResult json =
            Cli(dir.Path(), {"upload", image, "--json", "-P", target.Device()});
        EXPECT_EQ(json.exitCode, 0) << json.err;
        EXPECT_NE(json.out.find(tagged ? "\"verified\":true" : "\"verified\":false"),
                  std::string::npos)
            << json.out;
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }
}

// A board with our bootloader 2.00, whose checksum was the frames' own CRC-16, still takes an
// upload and starts it: its pages go by 'P' as to any bootloader, and it is not called verified.
TEST(UploadCommand, ABoardWithTheFirstTaggedBootloaderIsWrittenPageByPageAndStarted) {
    ScratchDir dir;
    const std::vector<uint8_t> pattern = PatternBytes(300);
    const std::string image = dir.Write("app.bin", pattern);
    VirtualTarget target({"--device", "0x62", "--protocol", "2", "--loader-version", "200"});
    const ProcessResult run = Cli(dir.Path(), {"upload", image, "-P", target.Device()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "File upload OK!")) << run.out;
    EXPECT_FALSE(Contains(run.out, "verified")) << run.out;
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    const std::vector<std::string> log = target.LogLines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.starts_with("write page"); }),
              0);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.starts_with("checksum"); }),
              0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "jump ack"), 1);
    const std::vector<uint8_t> flash = target.Flash();
    ASSERT_GE(flash.size(), pattern.size());
    EXPECT_TRUE(FlashStartsWith(flash, pattern, 64));
}

TEST(UploadCommand, PrintsPlainPercentLinesWhenNotOnATerminal) {
    ScratchDir dir;
    const std::string path = dir.Write("app.bin", PatternBytes(1000));
    VirtualTarget target({"--device", "0x91"});
    const ProcessResult run = Cli(dir.Path(), {"upload", path, "-P", target.Device()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string expected = "image: " + path +
                                 ", 1000 bytes raw, plain (extension .bin)\n"
                                 "Device: mega32\nBootloader version: 1.02\n"
                                 "12 %\n25 %\n38 %\n51 %\n64 %\n76 %\n89 %\n100 %\n"
                                 "File upload OK!\n";
    EXPECT_EQ(run.out.substr(0, expected.size()), expected);
    const std::vector<std::string> rest =
        LinesOf(run.out.substr(std::min(expected.size(), run.out.size())));
    ASSERT_EQ(rest.size(), 1u) << run.out;
    EXPECT_EQ(TransferLineBytes(rest[0]), 1000u) << run.out;
    EXPECT_EQ(run.err, "");
}

// An image of many pages still gives a log a line each tenth of the way, not one a percent.
TEST(UploadCommand, PrintsAPercentLineEachTenthOfTheWay) {
    ScratchDir dir;
    const std::string path = dir.Write("app.bin", PatternBytes(16000));
    VirtualTarget target({"--device", "0x91"});
    const ProcessResult shown = Cli(dir.Path(), {"upload", path, "-P", target.Device()});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    std::vector<unsigned> percents;
    for (const std::string& line : LinesOf(shown.out)) {
        if (line.size() > 2 && line.compare(line.size() - 2, 2, " %") == 0) {
            percents.push_back(static_cast<unsigned>(std::stoul(line)));
        }
    }
    ASSERT_FALSE(percents.empty()) << shown.out;
    EXPECT_EQ(percents.back(), 100u) << shown.out;
    for (size_t i = 0; i < percents.size(); ++i) {
        EXPECT_EQ(percents[i] / 10, i + 1) << shown.out;
    }
}

// "-" reads the image from standard input, named stdin: without an extension, raw and flagged
// encrypted unless told otherwise, as any such file; HEX text there is refused as it is in a
// file that would go raw.
TEST(UploadCommand, DashReadsTheImageFromStandardInput) {
    ScratchDir dir;
    const std::string path = dir.Write("app.bin", PatternBytes(300));
    const std::string hex = test_paths::SourceDir() + "/res/examples/blink_atmega8.hex";
    VirtualTarget target;
    const auto upload = [&](const std::string& args, const std::string& input) {
        return RunProcess({"/bin/sh", "-c",
                           "'" + test_paths::CliExe() + "' upload - -P '" + target.Device() + "' " +
                               args + " < '" + input + "'"});
    };
    const ProcessResult raw = upload("", path);
    EXPECT_EQ(raw.exitCode, 0) << raw.err;
    EXPECT_NE(
        raw.out.find(
            "image: stdin, 300 bytes raw, flagged encrypted (no extension; --plain to clear)\n"),
        std::string::npos)
        << raw.out;
    EXPECT_NE(raw.out.find("File upload OK!"), std::string::npos) << raw.out;
    const ProcessResult refused = upload("", hex);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("stdin looks like Intel HEX"), std::string::npos) << refused.err;
    const ProcessResult converted = upload("--hex", hex);
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_NE(converted.out.find("image: stdin, Intel HEX"), std::string::npos) << converted.out;
}

// Before anything is woken the command says what it will send and how it is flagged.
TEST(UploadCommand, SaysWhatItSendsBeforeWaking) {
    ScratchDir dir;
    const std::string img = dir.Write("fw.img", PatternBytes(100));
    const std::string hex = dir.Write("fw.hex", HexText(PatternBytes(100)));
    const struct {
        std::vector<std::string> args;
        std::string plan;
    } cases[] = {
        {{img},
         "image: " + img + ", 100 bytes raw, flagged encrypted (extension .img; --plain to clear)"},
        {{img, "--plain"}, "image: " + img + ", 100 bytes raw, plain (--plain)"},
        {{hex},
         "image: " + hex +
             ", Intel HEX, converted to whole pages for the device, plain (extension .hex)"},
        {{hex, "--encrypted"},
         "image: " + hex +
             ", Intel HEX, converted to whole pages for the device, flagged encrypted "
             "(--encrypted)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        VirtualTarget target;
        std::vector<std::string> args = {"upload"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-P", target.Device()});
        const ProcessResult run = Cli(dir.Path(), args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.plan);
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"fw.hex", "fw.img"}))
        << "the command converts in memory and leaves no page image behind";
}

// A well-formed HEX file under another name would go out as text flagged encrypted: refused
// before waking unless the user says which of the two was meant.
TEST(UploadCommand, HexContentIsNeverSentRawByAccident) {
    ScratchDir dir;
    const Bytes program = PatternBytes(100);
    for (const char* name : {"fw.ihx", "fw.ihex", "fw.hex.bak"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.Write(name, HexText(program));
        VirtualTarget refusing;
        const ProcessResult refused = Cli(dir.Path(), {"upload", path, "-P", refusing.Device()});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err, path +
                                   " looks like Intel HEX: use --hex to convert it or --raw to "
                                   "send it as it is\n");
        ASSERT_EQ(refusing.Stop(), 0) << refusing.Stderr();
        EXPECT_TRUE(refusing.LogLines().empty()) << "nothing was woken";

        VirtualTarget converting;
        const ProcessResult converted =
            Cli(dir.Path(), {"upload", path, "--hex", "-P", converting.Device()});
        EXPECT_EQ(converted.exitCode, 0) << converted.err;
        ASSERT_EQ(converting.Stop(), 0) << converting.Stderr();
        EXPECT_TRUE(FlashStartsWith(converting.Flash(), program, 64));

        VirtualTarget raw;
        EXPECT_EQ(Cli(dir.Path(), {"upload", path, "--raw", "-P", raw.Device()}).exitCode, 0);
    }
}

// The results that are no success for certain exit 1 with the box's text on stderr.
TEST(UploadCommand, DoubtfulAndRefusedUploadsExitWithOne) {
    ScratchDir dir;
    const std::string image = dir.Write("app.bin", PatternBytes(300));
    const std::string big = dir.Write("big.bin", PatternBytes(8 * 1024 + 1));
    const struct {
        const char* name;
        std::vector<std::string> targetArgs;
        std::string path;
        std::string err;
    } cases[] = {
        {"a page acknowledged only after a repeat request",
         {"--lose-reply", "3"},
         image,
         "Bootloader Warning: File upload not confirmed!\n  page 1 (0x0040) of pages 0-4 "
         "was acknowledged only after a repeat request and may not have been written, so the "
         "application was not started: the target stays in its bootloader; upload again\n"},
        {"an image larger than the flash",
         {},
         big,
         "File Error: Image too large for the device!\n  " + big +
             " is 8193 bytes; the mega8 has 8192 bytes of flash\n"},
        {"the line hung up mid-upload",
         {"--hangup-after", "3"},
         image,
         "Flash Error: Error writing Flash!\n  page 1 (0x0040) of pages 0-4 was not acknowledged "
         "by the "
         "bootloader: the target stays in its bootloader; upload again\n  PTY: the line hung "
         "up: the port was lost (the adapter was unplugged?)\n"},
        {"an empty image",
         {},
         dir.Write("empty.bin", Bytes{}),
         "File Error: " + dir.Path("empty.bin") + ": the file is empty: there is nothing to send\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target(c.targetArgs);
        const ProcessResult run = Cli(dir.Path(), {"upload", c.path, "-q", "-P", target.Device()});
        EXPECT_EQ(run.exitCode, 1);
        std::string err = c.err;
        if (const size_t pty = err.find("PTY"); pty != std::string::npos) {
            err.replace(pty, 3, target.Device());
        }
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(run.out, "");
    }
}

TEST(UploadCommand, DrawsOneBarInPlaceOnATerminal) {
    ScratchDir dir;
    const std::string path = dir.Write("app.bin", PatternBytes(1000));
    VirtualTarget target({"--device", "0x91"});
    const std::string screen = CliOnTerminal({"upload", path, "-P", target.Device()});
    EXPECT_TRUE(Contains(screen, "\r[")) << screen;
    EXPECT_TRUE(Contains(screen, "0/8 pages")) << screen;
    EXPECT_TRUE(Contains(screen, "8/8 pages")) << screen;
    EXPECT_TRUE(Contains(screen, "100 %")) << screen;
    EXPECT_TRUE(Contains(screen, " B/s")) << screen;
    EXPECT_TRUE(Contains(screen, " left")) << screen;
    EXPECT_FALSE(Contains(screen, "\n12 %")) << "no plain lines on a terminal";
    EXPECT_TRUE(Contains(screen, "\nFile upload OK!")) << "the result starts its own line";
}

TEST(UploadCommand, ExtensionDecidesUnlessTheFlagsSayOtherwise) {
    const Bytes program = PatternBytes(200);
    const std::string hexText = HexText(program);
    const Bytes hexBytes(hexText.begin(), hexText.end());
    const struct {
        const char* name;
        const char* file;
        bool fileIsHex;
        std::vector<std::string> flags;
        const char* identify;
        bool flashIsProgram;  // converted; otherwise the file's own bytes
    } cases[] = {
        {"bin", "app.bin", false, {}, "identify flag=0", false},
        {"other extension", "app.enc", false, {}, "identify flag=1", false},
        {"other extension, --plain", "app.enc", false, {"--plain"}, "identify flag=0", false},
        {"bin, --encrypted", "app.bin", false, {"--encrypted"}, "identify flag=1", false},
        {"hex", "app.hex", true, {}, "identify flag=0", true},
        {"hex, --raw", "app.hex", true, {"--raw"}, "identify flag=0", false},
        {"text, --hex", "app.txt", true, {"--hex"}, "identify flag=0", true},
        {"hex, --encrypted", "APP.HEX", true, {"--encrypted"}, "identify flag=1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Bytes& content = c.fileIsHex ? hexBytes : program;
        const std::string path = dir.Write(c.file, content);
        VirtualTarget target;
        std::vector<std::string> args = {"upload", path, "-q", "-P", target.Device()};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const ProcessResult run = Cli(dir.Path(), args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "");

        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(HasLine(target.LogLines(), c.identify));
        const Bytes& expected = c.flashIsProgram ? program : content;
        const Bytes flash = target.Flash();
        ASSERT_GE(flash.size(), expected.size());
        EXPECT_TRUE(FlashStartsWith(flash, expected, 64));
    }
}

TEST(UploadCommand, FailuresExitWithOneAndSayWhy) {
    ScratchDir dir;
    const std::string image = dir.Write("app.bin", PatternBytes(300));
    const std::string refused = dir.Write("bad.hex", std::string(":020000000102FB\n:0200020003\n"));
    const struct {
        const char* name;
        std::vector<std::string> targetArgs;
        std::vector<std::string> args;  // the port follows
        std::string err;                // the first line on stderr
    } cases[] = {
        {"silent bootloader",
         {"--silent"},
         {"upload", image},
         "Bootloader Error: No response from bootloader!\n"},
        {"no such file",
         {},
         {"upload", dir.Path("none.bin")},
         "File Error: " + dir.Path("none.bin") + ": No such file or directory\n"},
        {"read error",
         {},
         {"upload", "/proc/self/mem", "--raw"},
         "File Error: /proc/self/mem: cannot read: Input/output error\n"},
        {"NAK storm", {"--nak", "100"}, {"upload", image}, "Flash Error: Error writing Flash!\n"},
        {"jump refused",
         {"--nak-jump"},
         {"upload", image},
         "Bootloader Warning: Jump not acknowledged!\n"},
        {"quiet still reports errors",
         {"--nak", "100"},
         {"upload", "-q", image},
         "Flash Error: Error writing Flash!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target(c.targetArgs);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-P", target.Device()});
        const ProcessResult run = Cli(dir.Path(), args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.err) << run.err;
        EXPECT_FALSE(Contains(run.out, "File upload OK!"));
    }

    const ProcessResult missing =
        Cli(dir.Path(), {"upload", image, "-P", "/dev/zentrik-no-such-port"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(Contains(missing.err, "Com Port Error: Error accessing com port!\n"));

    VirtualTarget target;
    const ProcessResult hex = Cli(dir.Path(), {"upload", refused, "-P", target.Device()});
    EXPECT_EQ(hex.exitCode, 1);
    EXPECT_TRUE(Contains(hex.err, "File Error: " + refused + ":2:"))
        << hex.err;
}

TEST(UploadCommand, UsageErrorsExitWithTwoAndSendNothing) {
    ScratchDir dir;
    const std::string image = dir.Write("app.bin", PatternBytes(10));
    const std::vector<std::vector<std::string>> cases = {
        {"upload"},
        {"upload", image, "--hex", "--raw"},
        {"upload", image, "--encrypted", "--plain"},
        {"upload", image, "-b", "1234"},
        {"upload", image, "-a", "256"},
        {"upload", image, "-a", "0x10"},
        {"upload", image, "-a", "+5"},
        {"upload", image, "-a", ""},
        {"upload", image, "-a", "1e2"},
        {"upload", image, "--no-such-option"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        VirtualTarget target;
        std::vector<std::string> withPort = args;
        withPort.insert(withPort.end(), {"-P", target.Device()});
        const ProcessResult run = Cli(dir.Path(), withPort);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_FALSE(run.err.empty());
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_FALSE(HasLine(target.LogLines(), "identify flag=0"));
    }
    EXPECT_EQ(Cli(dir.Path(), {"upload", "--help"}).exitCode, 0);
}

}  // namespace

// --frame-baud: only a standard rate is a usage; what the frames went at is in -v and JSON; a
// rate our bootloader cannot reach is refused after the identify, naming those it can; a
// bootloader without the switch gets its frames at 9600 whatever was asked.
TEST(UploadCommand, FrameBaudCapsTheRateAndTheRunSaysWhatWasPicked) {
    ScratchDir dir;
    const std::string image = dir.Write("app.bin", PatternBytes(300));
    const struct {
        const char* what;
        std::vector<std::string> options;
        int exitCode;
        const char* text;  // in stdout or stderr
    } cases[] = {
        {"not a standard rate", {"--frame-baud", "4800"}, 2, "--frame-baud"},
        {"the fastest, in the trace", {"-v"}, 0, "frames at 921600 baud\n"},
        {"capped, in the trace", {"-v", "--frame-baud", "115200"}, 0, "frames at 115200 baud\n"},
        {"the fastest, in JSON", {"--json"}, 0, "\"event\":\"frame_rate\",\"target\":"},
        {"out of the bootloader's reach",
         {"--frame-baud", "230400", "--fastest-rate", "115200"},
         1,
         "Frame rate not available!"},
        {"a bootloader without the switch stays at 9600",
         {"-v", "--frame-baud", "115200", "--tagless"},
         0,
         "frames at 9600 baud (no switch)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> targetArgs = {"--protocol", "2", "--device", "0x62"};
        std::vector<std::string> cliArgs = {"upload", image};
        for (size_t i = 0; i < c.options.size(); ++i) {
            if (c.options[i] == "--tagless") {
                targetArgs = {"--device", "0x62"};
            } else if (c.options[i] == "--fastest-rate") {
                targetArgs.insert(targetArgs.end(), {c.options[i], c.options[i + 1]});
                ++i;
            } else {
                cliArgs.push_back(c.options[i]);
            }
        }
        VirtualTarget target(targetArgs);
        cliArgs.insert(cliArgs.end(), {"-P", target.Device()});
        const ProcessResult run = Cli(dir.Path(), cliArgs);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out + run.err, c.text)) << run.out << run.err;
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }
}
