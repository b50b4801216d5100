// SPDX-License-Identifier: MIT
// An ELF file uploaded with zentrik-cli to the virtual target: converted whatever its name,
// and the chip it names, or the --expect device, checked against the one that answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ops/upload_image.h"
#include "support/file_contents.h"
#include "support/flash_compare.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

std::string Example(const std::string& chip, const std::string& extension) {
    return std::string(ZENTRIK_FIRMWARE_DIR) + "/example-" + chip + "-9600." + extension;
}

ProcessResult Upload(const VirtualTarget& target, std::vector<std::string> args) {
    args.insert(args.begin(), {test_paths::CliExe(), "upload"});
    args.insert(args.end(), {"-P", target.Device()});
    return RunProcess(args);
}

std::vector<std::string> PageLines(const std::vector<std::string>& log) {
    std::vector<std::string> pages;
    std::ranges::copy_if(log, std::back_inserter(pages),
                         [](const std::string& line) { return line.starts_with("page "); });
    return pages;
}

TEST(ElfUpload, WritesTheFlashOfAnElfFileWhateverItsName) {
    UploadImage hex;
    std::string reason;
    ASSERT_TRUE(hex.Load(Example("atmega32", "hex"), true, reason)) << reason;
    ScratchDir dir;
    const Bytes elf = ReadBytes(Example("atmega32", "elf"));
    // A name other than .hex or .bin would flag a raw image encrypted; a converted one is plain.
    for (const std::string name : {"app.elf", "app.img", "app.bin"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.Write(name, elf);
        VirtualTarget target({"--device", "0x91"});
        const ProcessResult run = Upload(target, {path});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
                  "image: " + path +
                      ", ELF built for the atmega32, converted to whole pages for the device, "
                      "plain (converted)");
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(HasLine(target.LogLines(), "identify flag=0"));
        EXPECT_TRUE(HasLine(target.LogLines(), "jump ack"));
        EXPECT_TRUE(FlashStartsWith(target.Flash(), hex.Bytes(128), 128));
    }
}

// Refused after Identify, before the first page; the application is started again.
TEST(ElfUpload, RefusesAnImageForAnotherDeviceThanTheOneThatAnswers) {
    ScratchDir dir;
    const std::string raw = dir.Write("app.bin", Bytes(300, 0x5A));
    const std::string elf8 = Example("atmega8", "elf");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string detail;
    } cases[] = {
        {"an ELF file built for the atmega8", {elf8}, elf8 + " is built for the atmega8"},
        {"--expect another device",
         {raw, "--expect", "atmega8"},
         raw + " is for the atmega8 (--expect)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target({"--device", "0x91"});
        std::vector<std::string> args = c.args;
        args.push_back("-q");
        const ProcessResult run = Upload(target, args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "File Error: Image built for another device!\n  " + c.detail +
                               "; the target is a mega32\n");
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(PageLines(target.LogLines()).empty());
        EXPECT_TRUE(HasLine(target.LogLines(), "jump ack"));
    }
}

TEST(ElfUpload, SendsToTheExpectedDeviceAndSaysSo) {
    ScratchDir dir;
    const std::string raw = dir.Write("app.bin", Bytes(300, 0x5A));
    VirtualTarget target({"--device", "0x62"});
    const ProcessResult run = Upload(target, {raw, "--expect", "MEGA8"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(
        run.out.substr(0, run.out.find('\n')),
        "image: " + raw + ", 300 bytes raw, plain (extension .bin), for the MEGA8 only (--expect)");
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_EQ(PageLines(target.LogLines()).size(), 5u);
}

// Nothing is woken for these.
TEST(ElfUpload, RefusesBeforeWakingWhatCanGoToNoTarget) {
    const std::string elf8 = Example("atmega8", "elf");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {"an ELF file sent raw",
         {elf8, "--raw"},
         1,
         "File Error: " + elf8 +
             ": an ELF file is converted from its flash segments, never sent raw: leave out "
             "--raw\n"},
        {"an ELF file for another chip than --expect",
         {elf8, "--expect", "mega16"},
         1,
         "File Error: Image built for another device!\n  " + elf8 +
             " is built for the atmega8, not for the mega16 (--expect)\n"},
        {"a name of no device",
         {elf8, "--expect", "atmega328p"},
         2,
         "--expect: no device the bootloader runs on: atmega328p (one of mega8, mega8515, "
         "mega8535, mega16, mega32)\nRun with --help for more information.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target({"--device", "0x62"});
        std::vector<std::string> args = c.args;
        args.push_back("-q");
        const ProcessResult run = Upload(target, args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(target.LogLines().empty());
    }
}

// What a linker puts into the other memories is left out, and the plan line says so.
TEST(ElfUpload, SaysWhatItLeavesOut) {
    ScratchDir dir;
    const std::string source =
        dir.Write("app.c", std::string("#include <avr/eeprom.h>\n"
                                       "#include <avr/fuse.h>\n"
                                       "uint8_t EEMEM table[5] = {1, 2, 3, 4, 5};\n"
                                       "FUSES = {0xE4, 0xD9};\n"
                                       "int main(void) { for (;;) {} }\n"));
    const std::string elf = dir.Path("app.elf");
    const ProcessResult built =
        RunProcess({"/usr/bin/env", "avr-gcc", "-mmcu=atmega8", "-Os", source, "-o", elf});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    VirtualTarget target({"--device", "0x62"});
    const ProcessResult run = Upload(target, {elf});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "image: " + elf +
                  ", ELF built for the atmega8, converted to whole pages for the device, plain "
                  "(converted); left out: EEPROM (5 bytes) and fuses (2 bytes), which the "
                  "bootloader does not write");
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

}  // namespace
