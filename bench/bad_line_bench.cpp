// SPDX-License-Identifier: MIT
// Bad lines: zentrik-cli uploads 16 KiB to the virtual target as our bootloader on an ATmega32
// (--protocol 2), paced at the line rate (--real-time), on a clean line and on lines that drop
// or damage 0.2 % and 1 % of their bytes (--line-errors, a fresh --line-seed each run). For
// each line: how many uploads ended verified, how many failed cleanly, any that reported
// success or "verified" with a flash that differs from the image (a wrong flash), and the mean,
// shortest and longest time with its ratio to the clean line's mean. For the damaged lines it
// also splits one run's time by what the host did after each damaged frame, from its -v trace.
// Prints figures; asserts nothing.
//
//   ZENTRIK_BAD_LINE_RUNS=N    uploads per line (default 8)
//   ZENTRIK_BAD_LINE_JOBS=N    uploads running at once (default 4)

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/virtual_target.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kImageBytes = 16 * 1024;
constexpr unsigned kDefaultRuns = 8;
constexpr unsigned kDefaultJobs = 4;
// The goals: verified share and mean time against the clean line.
constexpr double kGoalVerified02 = 0.99;
constexpr double kGoalRatio02 = 3.0;
constexpr double kGoalVerified1 = 0.90;

struct Line {
    const char* name;
    const char* errors;  // --line-errors; none for the clean line
};
constexpr Line kLines[] = {{"clean line", nullptr}, {"0.2 % bytes", "0.002"}, {"1 % bytes", "0.01"}};

unsigned FromEnvironment(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    const unsigned long value = text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
    return value > 0 ? static_cast<unsigned>(value) : fallback;
}

struct Outcome {
    unsigned seed = 0;
    bool verified = false;  // the CLI said so and exited 0
    bool jumpUnconfirmed = false;  // verified, but the reply to 'J' was lost
    bool wrongFlash = false;
    double seconds = 0;
    std::string trace;  // the CLI's stderr (-v)
    std::string firstError;
};

struct Upload {
    unsigned seed = 0;
    std::unique_ptr<VirtualTarget> target;
    pid_t pid = -1;
    Clock::time_point start;
    std::string out;
    std::string err;
};

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Upload Start(const Line& line, unsigned seed, const std::string& image, const std::string& dir) {
    std::vector<std::string> args = {"--protocol", "2", "--device", "0x91", "--real-time"};
    if (line.errors != nullptr) {
        args.insert(args.end(), {"--line-errors", line.errors, "--line-seed", std::to_string(seed)});
    }
    Upload upload;
    upload.seed = seed;
    upload.target = std::make_unique<VirtualTarget>(args);
    upload.out = dir + "/cli" + std::to_string(seed) + ".out";
    upload.err = dir + "/cli" + std::to_string(seed) + ".err";
    upload.start = Clock::now();
    SpawnProcess({ZENTRIK_CLI_EXE, "upload", image, "-v", "-P", upload.target->Device()},
                 upload.out, upload.err, &upload.pid);
    return upload;
}

Outcome Finish(Upload& upload, const Bytes& image) {
    int status = 0;
    waitpid(upload.pid, &status, 0);
    Outcome outcome;
    outcome.seed = upload.seed;
    outcome.seconds = std::chrono::duration<double>(Clock::now() - upload.start).count();
    const std::string out = Read(upload.out);
    outcome.trace = Read(upload.err);
    upload.target->Stop();
    const Bytes flash = upload.target->Flash();
    const bool flashed = flash.size() >= image.size() &&
                         std::equal(image.begin(), image.end(), flash.begin());
    const bool succeeded = ExitCodeOf(status) == 0;
    const bool saidVerified = out.find("verified: ") != std::string::npos;
    // Verified is the image checked whole in the flash; a 'J' whose ACK the line lost after
    // it ends the run with a warning all the same, counted apart.
    outcome.verified = saidVerified && flashed;
    outcome.jumpUnconfirmed = saidVerified && !succeeded;
    outcome.wrongFlash = (succeeded || saidVerified) && !flashed;
    if (!succeeded) {
        std::istringstream lines(out + outcome.trace);
        for (std::string text; std::getline(lines, text);) {
            if (text.find("Error") != std::string::npos || text.find('!') != std::string::npos) {
                outcome.firstError = text;
                break;
            }
        }
    }
    return outcome;
}

std::vector<Outcome> RunLine(const Line& line, unsigned runs, unsigned jobs,
                             const std::string& image, const Bytes& bytes, const std::string& dir) {
    std::vector<Outcome> outcomes;
    for (unsigned first = 0; first < runs; first += jobs) {
        std::vector<Upload> batch;
        for (unsigned seed = first + 1; seed <= std::min(runs, first + jobs); ++seed) {
            batch.push_back(Start(line, seed, image, dir));
        }
        for (Upload& upload : batch) {
            outcomes.push_back(Finish(upload, bytes));
        }
    }
    return outcomes;
}

// The trace's time stamps: "   1.234 tx ..." / "   1.234 rx ...".
struct TraceLine {
    double at = 0;
    std::string text;
};

std::vector<TraceLine> Frames(const std::string& trace) {
    std::vector<TraceLine> lines;
    std::istringstream in(trace);
    for (std::string text; std::getline(in, text);) {
        double at = 0;
        char direction[3] = {};
        if (std::sscanf(text.c_str(), "%lf %2s", &at, direction) == 2 &&
            (std::string(direction) == "tx" || std::string(direction) == "rx")) {
            lines.push_back({at, text});
        }
    }
    return lines;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// Where a run's time went: gaps of more than 20 ms between two frames of the trace (a reply
// waited for, a quiet line let run out) against the rest; the rate checks sent between
// frames, and the rates stepped down to.
void SplitTime(const Outcome& outcome) {
    const std::vector<TraceLine> lines = Frames(outcome.trace);
    double waited = 0;
    unsigned waits = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const double gap = lines[i].at - lines[i - 1].at;
        if (gap > 0.020) {
            waited += gap;
            ++waits;
        }
    }
    const double total = lines.empty() ? 0 : lines.back().at;
    const size_t pageFrames = Count(outcome.trace, "tx 01 57 ");
    const size_t rates = Count(outcome.trace, "\nframes at ");
    std::printf("    where the slowest run's %.2f s of frames went: %zu page frames for 128 pages, "
                "%u waits over 20 ms, %.2f s in all (%.0f ms each), %.2f s for the rest; %zu rate "
                "checks, %zu steps down\n",
                total, pageFrames, waits, waited, waits > 0 ? 1000 * waited / waits : 0.0,
                total - waited, Count(outcome.trace, "tx 01 42 00 42"), rates > 0 ? rates - 1 : 0);
}

struct Figures {
    double verifiedShare = 0;
    double mean = 0;
};

Figures Report(const Line& line, const std::vector<Outcome>& outcomes, double cleanMean) {
    unsigned verified = 0;
    unsigned unconfirmed = 0;
    unsigned wrong = 0;
    double sum = 0;
    double shortest = 1e9;
    double longest = 0;
    for (const Outcome& outcome : outcomes) {
        verified += outcome.verified ? 1 : 0;
        unconfirmed += outcome.jumpUnconfirmed ? 1 : 0;
        wrong += outcome.wrongFlash ? 1 : 0;
        sum += outcome.seconds;
        shortest = std::min(shortest, outcome.seconds);
        longest = std::max(longest, outcome.seconds);
    }
    const auto runs = static_cast<double>(outcomes.size());
    const Figures figures{verified / runs, sum / runs};
    std::printf("  %-12s %u/%zu verified (%.1f %%; %u of them with the jump unconfirmed), %u "
                "wrong flashes, mean %.2f s, min %.2f s, max %.2f s",
                line.name, verified, outcomes.size(), 100 * figures.verifiedShare, unconfirmed,
                wrong, figures.mean, shortest, longest);
    if (cleanMean > 0) {
        std::printf(", %.2f x the clean line", figures.mean / cleanMean);
    }
    std::printf("\n");
    std::fflush(stdout);
    for (const Outcome& outcome : outcomes) {
        if (!outcome.verified || outcome.jumpUnconfirmed) {
            std::printf("    seed %u %s (%.1f s): %s\n", outcome.seed,
                        outcome.verified ? "verified" : "not verified", outcome.seconds,
                        outcome.firstError.c_str());
        }
    }
    if (line.errors != nullptr && !outcomes.empty()) {
        SplitTime(*std::max_element(outcomes.begin(), outcomes.end(),
                                    [](const Outcome& a, const Outcome& b) {
                                        return a.seconds < b.seconds;
                                    }));
    }
    return figures;
}

}  // namespace

int main() {
    const unsigned runs = FromEnvironment("ZENTRIK_BAD_LINE_RUNS", kDefaultRuns);
    const unsigned jobs = FromEnvironment("ZENTRIK_BAD_LINE_JOBS", kDefaultJobs);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("zentrik-bad-line-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Bytes image(kImageBytes);
    for (size_t i = 0; i < kImageBytes; ++i) {
        image[i] = static_cast<uint8_t>((i * 7 + 3) % 251);
    }
    const std::string imagePath = dir / "image.bin";
    WriteBytes(imagePath, image);

    std::printf("%zu bytes by zentrik-cli to the virtual target (--protocol 2 --real-time, "
                "mega32), %u uploads a line, %u at once\n",
                kImageBytes, runs, jobs);
    double cleanMean = 0;
    Figures at02;
    Figures at1;
    for (const Line& line : kLines) {
        const std::vector<Outcome> outcomes = RunLine(line, runs, jobs, imagePath, image, dir);
        const Figures figures = Report(line, outcomes, cleanMean);
        if (line.errors == nullptr) {
            cleanMean = figures.mean;
        } else if (std::string(line.errors) == "0.002") {
            at02 = figures;
        } else {
            at1 = figures;
        }
    }
    std::printf("goals: 0.2 %%: %.1f %% verified (>= %.0f %%), mean %.2f x clean (<= %.0f x); "
                "1 %%: %.1f %% verified (>= %.0f %%)\n",
                100 * at02.verifiedShare, 100 * kGoalVerified02, at02.mean / cleanMean,
                kGoalRatio02, 100 * at1.verifiedShare, 100 * kGoalVerified1);
    std::filesystem::remove_all(dir);
    return 0;
}
