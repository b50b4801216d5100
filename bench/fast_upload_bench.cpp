// SPDX-License-Identifier: MIT
// Upload of 16 KiB to the simulated ATmega32 running our bootloader, verified, through the
// host's own upload code, in real time: at each rate the frames may go at, and with the tag
// hidden (the frames every bootloader takes, at 9600) for comparison; then behind an adapter's
// 16 ms reply latency with one and with two pages in flight. The wall time is set against the
// chip's own limit (every page erased and written), the line's at the rate, and the two
// together, and split into its steps. Prints figures and ratios; asserts nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chip_cases.h"
#include "example_image.h"
#include "image/hex_writer.h"
#include "link/frame.h"
#include "link/tag.h"
#include "ops/firmware_upload.h"
#include "simulated_target.h"
#include "support/file_contents.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kImageBytes = 16 * 1024;
constexpr double kBitsPerByte = 10;           // start, 8 data, stop
constexpr double kPageEraseSeconds = 0.0045;  // the ATmega's page erase, and its page write
constexpr double kPageWriteSeconds = 0.0045;
constexpr double kGoalSecondsAtFastest = 1.5;
constexpr double kGoalRatioAt115200 = 1.10;

double Since(Clock::time_point start, Clock::time_point then) {
    return std::chrono::duration<double>(then - start).count();
}

// The line as the host drives it: the time every byte takes at the rate in force (both ways),
// when the first byte and the first frame of each kind went out, and, for the comparison, the
// bootloader's tag cut out of its answer to 'I' so that the host takes it for any other.
class BenchPort : public CSerialPort {
public:
    explicit BenchPort(bool hideTag) : m_hideTag(hideTag) {}

    PortResult Write(std::span<const uint8_t> bytes) override {
        const auto now = Clock::now();
        if (!firstByte) {
            firstByte = now;
        }
        for (const uint8_t byte : bytes) {
            m_sent.push_back(byte);
            if (m_sent.size() > 3) {
                m_sent.pop_front();
            }
            // The code byte after a start and before a length: which frame begins.
            if (m_sent.size() == 3 && m_sent[0] == frame::kStart) {
                Mark(m_sent[1], now);
            }
        }
        PortResult written = CSerialPort::Write(bytes);
        const double seconds =
            written ? kBitsPerByte * static_cast<double>(bytes.size()) / Baud() : 0;
        lineSeconds += seconds;
        sentSeconds += seconds;
        return written;
    }
    PortResult ReadByte(uint8_t* byte) override {
        if (!m_pending.empty()) {
            *byte = m_pending.front();
            m_pending.pop_front();
            return {};
        }
        PortResult read = Read(byte);
        if (read && m_hideTag && *byte == frame::kStart) {
            HideTag();
            if (!m_pending.empty()) {
                *byte = m_pending.front();
                m_pending.pop_front();
            }
        }
        return read;
    }

    std::optional<Clock::time_point> firstByte;
    std::optional<Clock::time_point> firstIdentify;
    std::optional<Clock::time_point> firstChecksum;
    std::optional<Clock::time_point> jump;
    double lineSeconds = 0;  // both ways
    double sentSeconds = 0;  // the host's bytes alone: the limit once replies overlap frames

private:
    PortResult Read(uint8_t* byte) {
        PortResult read = CSerialPort::ReadByte(byte);
        lineSeconds += read ? kBitsPerByte / Baud() : 0;
        return read;
    }
    void Mark(uint8_t code, Clock::time_point now) {
        if (code == frame::kIdentify && !firstIdentify) {
            firstIdentify = now;
        } else if (code == tag::kChecksum && !firstChecksum) {
            firstChecksum = now;
        } else if (code == frame::kJump) {
            jump = now;
        }
    }
    // An 'i' reply with the tag becomes one with the three bytes every bootloader sends.
    void HideTag() {
        std::vector<uint8_t> frame = {frame::kStart};
        uint8_t byte = 0;
        if (!Read(&byte)) {
            return;
        }
        frame.push_back(byte);
        if (byte != REPLY_INFO || !Read(&byte)) {
            m_pending.assign(frame.begin(), frame.end());
            return;
        }
        const uint8_t length = byte;
        std::vector<uint8_t> data;
        for (unsigned i = 0; i <= length; ++i) {  // the data and the sum
            if (!Read(&byte)) {
                return;
            }
            data.push_back(byte);
        }
        const uint8_t kept = length < 3 ? length : 3;
        m_pending = {frame::kStart, REPLY_INFO, kept};
        m_pending.insert(m_pending.end(), data.begin(), data.begin() + kept);
        m_pending.push_back(frame::Checksum(REPLY_INFO, kept, data.data()));
    }

    bool m_hideTag;
    std::deque<uint8_t> m_sent;
    std::deque<uint8_t> m_pending;
};

class BenchUi : public UploadUi {
public:
    void ShowMessage(const std::string& text, const std::string&, MessageIcon) override {
        boxes.push_back(text);
        lastBox = Clock::now();
    }
    void ClearIdentity() override {}
    void ShowIdentity(const std::optional<BootloaderIdentity>& identity) override {
        identified = Clock::now();
        overlapOffered = identity && identity->Can(tag::kCanOverlapFrames);
    }
    void ShowFrameRate(const FrameRate&) override { rateSettled = Clock::now(); }
    void ShowProgress(const UploadProgress& progress) override {
        if (progress.stage == UploadStage::Ready) {
            pagesStart = Clock::now();
        } else if (progress.stage == UploadStage::Sending) {
            pagesEnd = Clock::now();
        }
    }

    std::vector<std::string> boxes;
    bool overlapOffered = false;
    Clock::time_point identified, rateSettled, pagesStart, pagesEnd, lastBox;
};

struct Run {
    const char* what;
    uint32_t frameBaud;
    bool hideTag = false;
    unsigned replyLatencyMs = 0;
    bool onePageInFlight = false;
    bool virtualTarget = false;  // zentrik-target --real-time instead of the simulated chip
    bool overOldImage = false;   // the chip holds an old image first, else it is blank
};

struct Figures {
    bool ok = false;
    bool verified = false;
    uint32_t baud = 0;
    double seconds = 0;
    double line = 0;
    double sent = 0;
};

// The virtual target as our bootloader on an ATmega32, its line and page writes in real time.
std::unique_ptr<VirtualTarget> StartVirtualTarget(const Run& run) {
    return std::make_unique<VirtualTarget>(std::vector<std::string>{
        "--protocol", "2", "--device", "0x91", "--real-time", "--page-write-ms", "5",
        "--reply-latency", std::to_string(run.replyLatencyMs)});
}

template <typename Target>
Figures Measure(Target& target, const std::string& imagePath, const Run& run) {
    BenchPort port(run.hideTag);
    CBootloaderLink link(port);
    BenchUi ui;
    UploadRequest request;
    request.link.portName = target.Device();
    request.path = imagePath;
    request.frameBaud = run.frameBaud;
    request.onePageInFlight = run.onePageInFlight;
    const auto start = Clock::now();
    const UploadOutcome outcome = UploadFirmware(request, port, link, ui);
    const auto end = Clock::now();
    const int chipExit = target.Stop();

    Figures figures;
    figures.ok = outcome.result == UploadResult::Ok && chipExit == 0;
    figures.verified = outcome.verified;
    figures.baud = outcome.frameRate.baud;
    figures.seconds = Since(start, end);
    figures.line = port.lineSeconds;
    figures.sent = port.sentSeconds;
    const auto at = [&](const std::optional<Clock::time_point>& t) {
        return t ? Since(start, *t) : 0.0;
    };
    const double wake = at(port.firstIdentify) - at(port.firstByte);
    const double identify = Since(start, ui.identified) - at(port.firstIdentify);
    const double rate = Since(ui.identified, ui.rateSettled);
    const double pages = Since(ui.pagesStart, ui.pagesEnd);
    const double verify = port.jump ? Since(ui.pagesEnd, *port.jump) : 0;
    const double jump = port.jump ? Since(*port.jump, ui.lastBox) : 0;
    std::printf("%-34s %7u %-3s %7.3f  %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f  %6.3f%s\n", run.what,
                figures.baud, figures.ok ? (figures.verified ? "v" : "ok") : "ERR", figures.seconds,
                wake, identify, rate, pages, verify, jump, figures.line,
                run.replyLatencyMs > 0 && !run.onePageInFlight && !ui.overlapOffered
                    ? "  (two in flight not offered: one)"
                    : "");
    if (!figures.ok) {
        for (const std::string& box : ui.boxes) {
            std::printf("    box: %s\n", box.c_str());
        }
    }
    return figures;
}

}  // namespace

int main() {
    const ChipCase& chip = Chip("atmega32");
    const Bytes image = PaddedExampleImage(chip, kImageBytes);
    if (image.empty()) {
        return 1;
    }
    ScratchDir work;
    const std::string imagePath = work.Write("image.bin", image);
    const size_t pages = kImageBytes / chip.pageBytes;
    const double chipLimit = static_cast<double>(pages) * (kPageEraseSeconds + kPageWriteSeconds);
    const double writes = static_cast<double>(pages) * kPageWriteSeconds;

    std::printf("16 KiB (%zu pages of %u) to the simulated %s with our bootloader, verified\n",
                pages, chip.pageBytes, chip.mcu);
    std::printf("chip limit: %zu x (page erase + page write) = %.3f s\n\n", pages, chipLimit);
    std::printf("%-34s %7s %-3s %7s  %6s %6s %6s %6s %6s %6s  %6s\n", "run", "baud", "", "wall",
                "wake", "ident", "switch", "pages", "verify", "jump", "line");

    const Run runs[] = {
        {"the frames every bootloader takes", 9600, true},
        {"ours at 9600", 9600},
        {"ours at 115200", 115200},
        {"ours at 230400", 230400},
        {"ours at 460800", 460800},
        {"ours at 921600", 921600},
        {"921600, 16 ms latency, one", 921600, false, 16, true},
        {"921600, 16 ms latency, two", 921600, false, 16, false},
        {"115200, 16 ms latency, one", 115200, false, 16, true},
        {"115200, 16 ms latency, two", 115200, false, 16, false},
        {"zentrik-target 921600, no latency", 921600, false, 0, false, true},
        {"zentrik-target 921600, 16 ms, one", 921600, false, 16, true, true},
        {"zentrik-target 921600, 16 ms, two", 921600, false, 16, false, true},
        {"zentrik-target 115200, no latency", 115200, false, 0, false, true},
        {"zentrik-target 115200, 16 ms, one", 115200, false, 16, true, true},
        {"zentrik-target 115200, 16 ms, two", 115200, false, 16, false, true},
        {"ours at 921600, over an old image", 921600, false, 0, false, false, true},
        {"ours at 115200, over an old image", 115200, false, 0, false, false, true},
    };
    // An old image in every page but page 0 (erased, so that the chip stays in its
    // bootloader): every page but one has to be erased before it is written.
    Bytes old(image.size());
    std::transform(image.begin(), image.end(), old.begin(),
                   [](uint8_t byte) { return static_cast<uint8_t>(~byte); });
    std::fill(old.begin(), old.begin() + chip.pageBytes, uint8_t{0xFF});
    const std::string oldImagePath =
        work.Write("old.hex", FlashAsHexText(old.data(), old.size(), 0));

    std::vector<Figures> results;
    bool allOk = true;
    for (const Run& run : runs) {
        if (run.virtualTarget) {
            const std::unique_ptr<VirtualTarget> target = StartVirtualTarget(run);
            results.push_back(Measure(*target, imagePath, run));
        } else {
            TargetSetup setup;
            if (run.replyLatencyMs > 0) {
                setup.options = {"--reply-latency", std::to_string(run.replyLatencyMs)};
            }
            if (run.overOldImage) {
                setup.app = oldImagePath;
            }
            SimulatedTarget target(chip, setup);
            results.push_back(Measure(target, imagePath, run));
        }
        allOk &= results.back().ok;
    }

    std::printf(
        "\nline: every byte both ways at its rate; sent: the host's bytes alone (the "
        "limit when replies overlap the next frame); write: %zu x 4.5 ms\n",
        pages);
    std::printf("%-34s %8s %8s %8s %8s %12s %12s\n", "ratios", "wall", "/ chip", "/ line", "/ sent",
                "/ line+write", "/ sent+write");
    for (size_t i = 0; i < results.size(); ++i) {
        const Figures& f = results[i];
        std::printf("%-34s %7.3fs %8.3f %8.3f %8.3f %12.3f %12.3f\n", runs[i].what, f.seconds,
                    f.seconds / chipLimit, f.seconds / f.line, f.seconds / f.sent,
                    f.seconds / (f.line + writes), f.seconds / (f.sent + writes));
    }
    const Figures& fastest = results[5];
    const Figures& at115200 = results[2];
    const Figures& latencyOne = results[6];
    const Figures& latencyTwo = results[7];
    std::printf("\ngoals: %.3f s at 921600 (<= %.1f s); %.3f x line+write at 115200 (<= %.2f)\n",
                fastest.seconds, kGoalSecondsAtFastest, at115200.seconds / (at115200.line + writes),
                kGoalRatioAt115200);
    std::printf(
        "16 ms latency at 921600: one in flight %.3f s (%.0f %% over none), two %.3f s "
        "(%.0f %% over none)\n",
        latencyOne.seconds, (latencyOne.seconds / fastest.seconds - 1) * 100, latencyTwo.seconds,
        (latencyTwo.seconds / fastest.seconds - 1) * 100);
    for (const size_t base : {size_t{10}, size_t{13}}) {
        const Figures& none = results[base];
        std::printf(
            "zentrik-target at %u, 16 ms latency: one in flight %.3f s (%.0f %% over "
            "none), two %.3f s (%.0f %% over none)\n",
            none.baud, results[base + 1].seconds,
            (results[base + 1].seconds / none.seconds - 1) * 100, results[base + 2].seconds,
            (results[base + 2].seconds / none.seconds - 1) * 100);
    }
    std::printf("against the frames every bootloader takes: %.1f x faster at 921600\n",
                results[0].seconds / fastest.seconds);
    const Figures& overOld = results[16];
    std::printf(
        "at 921600: over an old image %.3f s (%.3f x the chip limit %.3f s); blank %.3f s "
        "(%.3f x the write-only limit %.3f s)\n",
        overOld.seconds, overOld.seconds / chipLimit, chipLimit, fastest.seconds,
        fastest.seconds / writes, writes);
    return allOk ? 0 : 1;
}
