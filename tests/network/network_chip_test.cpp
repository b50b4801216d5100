// SPDX-License-Identifier: MIT
// Our bootloader on the simulated ATmega32 behind ser2net: the chip paces its line at the rate
// the server set on its pseudo-terminal, so every rate change over RFC 2217 (the wake-up rate,
// 9600, the bootloader's fastest) has to be in force when the bytes come.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "chip_cases.h"
#include "simulated_target.h"
#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/scratch_dir.h"
#include "support/ser2net_server.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 5s;
constexpr auto kRunLimit = 60s;

ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), test_paths::CliExe());
    return RunProcess(args, 120);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The application listens at 9600, the rate ser2net sets as each connection opens the device:
// the simulated chip takes a rate change that follows another within a moment for one it may
// miss, which only a second change on opening would cause.
TEST(NetworkChip, UploadVerifyAndReadOverRfc2217) {
    const ChipCase& chip = Chip("atmega32");
    const std::string app = firmware_paths::Example(chip, 9600);
    SimulatedTarget target(chip, TargetSetup().WithApp(app));
    ASSERT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 0), kStartLimit));
    Ser2netServer server({{target.Device(), true}});
    ASSERT_TRUE(server.Ready()) << server.Log();
    ScratchDir dir;
    const std::vector<std::vector<std::string>> commands = {
        {"check"},
        {"upload", app},
        {"verify", app},
        {"read", "--pages", "0-1", "-o", dir.Path("back.bin")},
    };
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(testing::PrintToString(args));
        args.insert(args.end(), {"-P", server.Name()});
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        if (args[0] == "upload") {
            EXPECT_TRUE(Contains(run.out, "File upload OK!")) << run.out;
        }
    }
    EXPECT_EQ(ReadBytes(dir.Path("back.bin")).size(), 2u * chip.pageBytes);
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

// An application that never takes the wake-up: the reset window lets the host in, over the
// network as on a local line.
TEST(NetworkChip, WaitForResetOverRfc2217) {
    const ChipCase& chip = Chip("atmega32");
    SimulatedTarget target(chip, TargetSetup().WithApp(firmware_paths::DeafApplication(chip)));
    ASSERT_TRUE(target.WaitForLogLine(DeafGreetingLine(chip), kStartLimit));
    Ser2netServer server({{target.Device(), true}});
    ASSERT_TRUE(server.Ready()) << server.Log();
    ScratchDir dir;
    pid_t cli = -1;
    ASSERT_EQ(SpawnProcess({test_paths::CliExe(), "check", "--wait-for-reset=20", "-P",
                            server.Name()},
                           dir.Path("out"), dir.Path("err"), &cli),
              0);
    const auto end = std::chrono::steady_clock::now() + kRunLimit;
    while (!Contains(ReadText(dir.Path("err")), "press reset now") &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(300ms);
    target.PressReset();
    const std::optional<int> status = WaitForExit(cli, kRunLimit);
    ASSERT_TRUE(status) << "still waiting long after the reset";
    EXPECT_EQ(ExitCodeOf(*status), 0) << ReadText(dir.Path("err"));
    EXPECT_TRUE(ReadText(dir.Path("out")).ends_with("\nTarget check OK!\n"))
        << ReadText(dir.Path("out"));
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

}  // namespace
