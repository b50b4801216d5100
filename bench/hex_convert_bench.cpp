// SPDX-License-Identifier: MIT
// Times zentrik-cli convert against objcopy on HEX files of 64 KiB and 32 KiB of data, whole
// processes from spawn to exit, and prints both with their ratio (the goal: at most 1.0).
//
//   hex_convert_bench [RUNS]

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/find_on_path.h"
#include "support/hex_records.h"

namespace {

constexpr int kDefaultRuns = 200;
constexpr int kWarmUpRuns = 5;
constexpr unsigned kPageSize = 128;

// The same bytes on every run of the benchmark, other bytes for another size.
Bytes RandomData(unsigned count) {
    std::mt19937 random(count);
    Bytes data(count);
    for (uint8_t& byte : data) {
        byte = static_cast<uint8_t>(random() & 0xFF);
    }
    return data;
}

// Seconds from spawn to exit; negative when the program did not run or failed. Waits without
// polling, so the figure is the program's own time.
double TimeRun(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (SpawnProcess(argv, "/dev/null", "/dev/null", &pid) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return ExitCodeOf(status) == 0 ? elapsed.count() : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool Compare(const std::string& label, const std::vector<std::string>& ours,
             const std::vector<std::string>& theirs, int runs) {
    std::vector<double> ourTimes;
    std::vector<double> theirTimes;
    for (int run = -kWarmUpRuns; run < runs; ++run) {
        const double our = TimeRun(ours);
        const double their = TimeRun(theirs);
        if (our < 0 || their < 0) {
            std::fprintf(stderr, "%s: a run failed (%s or %s)\n", label.c_str(), ours[0].c_str(),
                         theirs[0].c_str());
            return false;
        }
        if (run >= 0) {
            ourTimes.push_back(our);
            theirTimes.push_back(their);
        }
    }
    const double ourMedian = Median(ourTimes);
    const double theirMedian = Median(theirTimes);
    std::printf(
        "%-24s zentrik-cli %7.3f ms (min %7.3f)   objcopy %7.3f ms (min %7.3f)   ratio %.2f\n",
        label.c_str(), ourMedian * 1e3, *std::min_element(ourTimes.begin(), ourTimes.end()) * 1e3,
        theirMedian * 1e3, *std::min_element(theirTimes.begin(), theirTimes.end()) * 1e3,
        ourMedian / theirMedian);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    const std::string objcopy = FindOnPath("objcopy");
    if (objcopy.empty()) {
        std::fprintf(stderr, "objcopy not found on PATH (binutils)\n");
        return 1;
    }
    char dirTemplate[] = "/tmp/zentrik-hex-bench-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dirTemplate;
    std::printf("median of %d whole-process runs each, page size %u, %zu-byte records\n", runs,
                kPageSize, kHexTextRecordBytes);
    bool ok = true;
    for (unsigned kib : {64u, 32u}) {
        const std::string hexPath = dir + "/" + std::to_string(kib) + "k.hex";
        WriteText(hexPath, HexText(RandomData(kib * 1024)));
        const std::string label = std::to_string(kib) + " KiB (" +
                                  std::to_string(std::filesystem::file_size(hexPath) / 1024) +
                                  " KiB text)";
        const std::string ours = dir + "/ours.bin";
        const std::string theirs = dir + "/objcopy.bin";
        // The files are contiguous from 0 and whole pages long, so both must give the same bytes.
        if (!Compare(label,
                     {ZENTRIK_CLI_EXE, "convert", hexPath, "--page-size", std::to_string(kPageSize),
                      "-q", "-o", ours},
                     {objcopy, "-I", "ihex", "-O", "binary", hexPath, theirs}, runs)) {
            ok = false;
        } else if (ReadBytes(ours) != ReadBytes(theirs)) {
            std::fprintf(stderr, "%s: the two images differ\n", label.c_str());
            ok = false;
        }
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
