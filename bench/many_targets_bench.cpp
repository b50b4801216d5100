// SPDX-License-Identifier: MIT
// Many-targets benchmark: one 16 KiB upload by zentrik-cli to targets paced at the real line
// rate (--real-time), first to one target, then to 8 targets on 8 ports in one run, then to 8
// targets sharing one line by address. Prints the wall times, the host CPU the command spent,
// and the ratios against their goals; asserts nothing.
//
//   many_targets_bench [IMAGE_BYTES]      (default 16384)

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/shared_line.h"
#include "support/virtual_target.h"

namespace {

constexpr size_t kDefaultImageBytes = 16 * 1024;
constexpr size_t kTargets = 8;
constexpr const char* kDevice = "0x91";  // mega32: 128-byte pages, room for 16 KiB and more
constexpr double kParallelGoal = 1.05;
constexpr double kCpuShareGoal = 0.02;
constexpr double kSharedGoal = 1.02;

struct Run {
    int exitCode = -1;
    double wallSeconds = 0;
    double cpuSeconds = 0;  // the command's own, user and system
};

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// zentrik-cli with `args`, its output dropped; its wall time and the CPU it used.
Run RunCli(const std::vector<std::string>& args, const std::string& logPath) {
    std::vector<std::string> argv = {ZENTRIK_CLI_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    Run run;
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    if (SpawnProcess(argv, logPath, logPath + ".err", &pid) != 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.exitCode = ExitCodeOf(status);
    return run;
}

std::vector<std::unique_ptr<VirtualTarget>> Targets(size_t count, bool addressed) {
    std::vector<std::unique_ptr<VirtualTarget>> targets;
    for (size_t i = 0; i < count; ++i) {
        std::vector<std::string> args = {"--device", kDevice, "--real-time"};
        if (addressed) {
            args.insert(args.end(), {"--address", std::to_string(i + 1)});
        }
        targets.push_back(std::make_unique<VirtualTarget>(args));
    }
    return targets;
}

// Every target ended cleanly with the image in its flash.
bool AllFlashed(std::vector<std::unique_ptr<VirtualTarget>>& targets, const Bytes& image) {
    bool all = true;
    for (auto& target : targets) {
        const int code = target->Stop();
        const Bytes flash = target->Flash();
        if (code != 0 || flash.size() < image.size() ||
            !std::equal(image.begin(), image.end(), flash.begin())) {
            std::fprintf(stderr, "target %s: exit %d, %s\n", target->Device().c_str(), code,
                         target->Stderr().c_str());
            all = false;
        }
    }
    return all;
}

void Report(const char* name, const Run& run, bool flashed) {
    std::printf("  %-28s %7.2f s wall, %6.3f s CPU, exit %d%s\n", name, run.wallSeconds,
                run.cpuSeconds, run.exitCode, flashed ? "" : "  (NOT ALL FLASHED)");
}

}  // namespace

int main(int argc, char** argv) {
    const size_t imageBytes =
        argc > 1 ? static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)) : kDefaultImageBytes;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "zentrik-many-targets-bench";
    std::filesystem::create_directories(dir);
    const std::string imagePath = dir / "image.bin";
    const std::string logPath = dir / "cli.log";
    // No ESC in the image: on a shared line the sleeping targets hear it all.
    Bytes image(imageBytes);
    for (size_t i = 0; i < imageBytes; ++i) {
        image[i] = static_cast<uint8_t>((i * 7 + 3) % 251 == 0x1B ? 0x1C : (i * 7 + 3) % 251);
    }
    WriteBytes(imagePath, image);

    std::printf("upload of %zu bytes to mega32 targets paced at 9600 baud (--real-time)\n",
                imageBytes);

    auto single = Targets(1, false);
    const Run one = RunCli({"upload", imagePath, "-q", "-P", single[0]->Device()}, logPath);
    Report("1 target", one, AllFlashed(single, image));

    auto parallel = Targets(kTargets, false);
    std::vector<std::string> args = {"upload", imagePath, "-q"};
    for (const auto& target : parallel) {
        args.insert(args.end(), {"-P", target->Device()});
    }
    const Run eight = RunCli(args, logPath);
    Report("8 targets on 8 ports", eight, AllFlashed(parallel, image));

    auto shared = Targets(kTargets, true);
    std::vector<std::string> devices;
    for (const auto& target : shared) {
        devices.push_back(target->Device());
    }
    Run line;
    {
        SharedLine bus(devices);
        line = RunCli({"upload", imagePath, "-q", "-P", bus.Device(), "-a", "1-8"}, logPath);
    }
    Report("8 targets on one line", line, AllFlashed(shared, image));

    const double parallelRatio = eight.wallSeconds / one.wallSeconds;
    const double cpuShare = eight.cpuSeconds / kTargets / eight.wallSeconds;
    const double sharedRatio = line.wallSeconds / (kTargets * one.wallSeconds);
    std::printf("8 ports, wall / 1 target:        %.3f (goal <= %.2f)\n", parallelRatio,
                kParallelGoal);
    std::printf("8 ports, host CPU per target:    %.2f %% of wall (goal <= %.0f %%)\n",
                cpuShare * 100, kCpuShareGoal * 100);
    std::printf("1 line, wall / (8 x 1 target):   %.3f (goal <= %.2f)\n", sharedRatio, kSharedGoal);
    std::filesystem::remove_all(dir);
    return 0;
}
