// Times zentrik-cli convert against objcopy on HEX files of 64 KiB and 32 KiB of data, whole
// processes from spawn to exit, and prints both with their ratio (the goal: at most 1.0).
//
//   hex_convert_bench [RUNS]

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kDefaultRuns = 200;
constexpr int kWarmUpRuns = 5;
constexpr unsigned kRecordBytes = 16;  // what avr-objcopy writes
constexpr unsigned kPageSize = 128;

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(dir) / program;
        if (std::filesystem::exists(candidate)) {
            return candidate.string();
        }
    }
    return {};
}

void WriteHex(const std::string& path, unsigned dataBytes) {
    std::mt19937 random(dataBytes);
    std::ofstream out(path, std::ios::binary);
    char line[64];
    for (unsigned address = 0; address < dataBytes; address += kRecordBytes) {
        unsigned sum = kRecordBytes + (address >> 8 & 0xFF) + (address & 0xFF);
        int length = std::snprintf(line, sizeof line, ":%02X%04X00", kRecordBytes, address);
        for (unsigned i = 0; i < kRecordBytes; ++i) {
            const unsigned byte = random() & 0xFF;
            sum += byte;
            length += std::snprintf(line + length, sizeof line - length, "%02X", byte);
        }
        std::snprintf(line + length, sizeof line - length, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out << line;
    }
    out << ":00000001FF\n";
}

// Seconds from spawn to exit; negative when the program did not run or failed.
double TimeRun(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed.count() : -1;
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

// The files are contiguous from 0 and whole pages long, so both tools must give the same bytes.
bool SameContents(const std::string& a, const std::string& b) {
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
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
    std::printf("median of %d whole-process runs each, page size %u, %u-byte records\n", runs,
                kPageSize, kRecordBytes);
    bool ok = true;
    for (unsigned kib : {64u, 32u}) {
        const std::string hexPath = dir + "/" + std::to_string(kib) + "k.hex";
        WriteHex(hexPath, kib * 1024);
        const std::string label = std::to_string(kib) + " KiB (" +
                                  std::to_string(std::filesystem::file_size(hexPath) / 1024) +
                                  " KiB text)";
        const std::string ours = dir + "/ours.bin";
        const std::string theirs = dir + "/objcopy.bin";
        if (!Compare(label,
                     {ZENTRIK_CLI_EXE, "convert", hexPath, "--page-size", std::to_string(kPageSize),
                      "-q", "-o", ours},
                     {objcopy, "-I", "ihex", "-O", "binary", hexPath, theirs}, runs)) {
            ok = false;
        } else if (!SameContents(ours, theirs)) {
            std::fprintf(stderr, "%s: the two images differ\n", label.c_str());
            ok = false;
        }
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
