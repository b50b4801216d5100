// SPDX-License-Identifier: MIT
// 16 KiB written to the simulated ATmega32 by a bare client of our bootloader's own frames,
// in real time (the example application, then filler): pages by number with the next page erased
// ahead, a checksum over the image, the jump; at 9600 and at faster rates, and with one page
// or two in flight, with and without an adapter's reply latency. Shows where the time goes and
// how close it comes to the line and the chip. Prints figures; asserts nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bootloader_frames.h"
#include "chip_cases.h"
#include "host_line.h"
#include "simulated_target.h"
#include "support/virtual_target.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kImageBytes = 16 * 1024;
constexpr double kBitsPerByte = 10;
// Each page's erase runs while the next frame comes; the write follows the frame.
constexpr double kPageEraseSeconds = 0.0045;
constexpr double kPageWriteSeconds = 0.0045;
constexpr size_t kPageFrameBytes = 128 + 5 + 4;
constexpr size_t kPageReplyBytes = 6;
constexpr uint32_t kRates[] = {9600, 115200, 230400, 460800, 921600};

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Split {
    double identify = 0;
    double rateSwitch = 0;
    double pages = 0;
    double verify = 0;
    double jump = 0;
    bool ok = true;
    double Total() const { return identify + rateSwitch + pages + verify + jump; }
};

// The exchanges of one upload on a line to a bootloader that has the line now; with
// `inFlight` 2 the next page goes out before the reply to the one before.
Split Exchanges(HostLine& line, uint32_t baud, const Bytes& info, const std::vector<Bytes>& pages,
                const Bytes& image, unsigned inFlight = 1) {
    Split split;
    auto start = Clock::now();
    // Both bootloaders here take sessions by address: ours names the board after the tag.
    split.ok &= line.Exchange(Identify(), info.size()) == info;
    split.ok &= line.Exchange(p2::IdentifyAt(0), info.size()) == info;
    split.identify = Since(start);

    start = Clock::now();
    if (baud != 9600) {
        split.ok &= line.Exchange(p2::SwitchRate(baud)) == Frame(REPLY_ACK);
        line.SetBaud(baud);
        split.ok &= line.Exchange(p2::RateCheck()) == Frame(REPLY_ACK);
    }
    split.rateSwitch = Since(start);

    start = Clock::now();
    const auto pageFrame = [&](size_t page) {
        const uint8_t flags = page + 1 < pages.size() ? p2::kEraseNextPage : 0;
        return p2::WritePageAt(page, pages[page], flags);
    };
    if (inFlight == 2) {
        line.Write(pageFrame(0));
        for (size_t page = 0; page < pages.size(); ++page) {
            if (page + 1 < pages.size()) {
                line.Write(pageFrame(page + 1));
            }
            split.ok &= line.Read(kPageReplyBytes) == p2::PageWritten(page);
        }
    } else {
        for (size_t page = 0; page < pages.size(); ++page) {
            split.ok &= line.Exchange(pageFrame(page), kPageReplyBytes) == p2::PageWritten(page);
        }
    }
    split.pages = Since(start);

    start = Clock::now();
    split.ok &= line.Exchange(p2::Checksum(0, pages.size()), p2::kChecksumReplyBytes) ==
                p2::ChecksumReply(0, pages.size(), image);
    split.verify = Since(start);

    start = Clock::now();
    split.ok &= line.Exchange(Frame(frame::kJump)) == Frame(REPLY_ACK);
    split.jump = Since(start);
    return split;
}

Split UploadToChip(const ChipCase& chip, uint32_t baud, const std::vector<Bytes>& pages,
                   const Bytes& image, unsigned inFlight = 1, unsigned latencyMs = 0) {
    TargetSetup setup;
    if (latencyMs > 0) {
        setup.With({"--reply-latency", std::to_string(latencyMs)});
    }
    SimulatedTarget target(chip, setup);
    HostLine line(target.Device());
    Split split = Exchanges(line, baud, InfoReply(chip), pages, image, inFlight);
    split.ok &= target.Stop() == 0;
    return split;
}

// The virtual target as our bootloader on an ATmega32, paced, behind an adapter that holds
// each reply for `latencyMs`.
Split UploadToVirtualTarget(uint32_t baud, unsigned latencyMs, const std::vector<Bytes>& pages,
                            const Bytes& image) {
    VirtualTarget target({"--protocol", "2", "--device", "0x91", "--loader-version", "200",
                          "--real-time", "--reply-latency", std::to_string(latencyMs)});
    HostLine line(target.Device());
    line.WakeUp(WakeKeyword());
    // By default it offers what ours offers in a 2 KiB boot section.
    const Bytes info =
        p2::TaggedInfo(0x91, 200, 32768 - 2048, p2::kFastestRate, Chip("atmega32").capabilities);
    Split split = Exchanges(line, baud, info, pages, image);
    line.Close();
    split.ok &= target.Stop() == 0;
    return split;
}

void PrintSplit(const char* what, const Split& split) {
    std::printf("%-22s %7.3f %8.3f %7.3f %7.3f %7.3f %7.3f%s\n", what, split.Total(),
                split.identify, split.rateSwitch, split.pages, split.verify, split.jump,
                split.ok ? "" : "  FAILED");
}

}  // namespace

int main() {
    const ChipCase& chip = Chip("atmega32");
    // The example application, so that the jump starts something, then filler.
    std::vector<Bytes> pages = ExamplePages(chip);
    while (pages.size() * chip.pageBytes < kImageBytes) {
        pages.push_back(Page(chip.pageBytes, static_cast<uint8_t>(pages.size())));
    }
    Bytes image;
    for (const Bytes& page : pages) {
        image.insert(image.end(), page.begin(), page.end());
    }
    std::printf("protocol 2: %zu bytes (%zu pages of %u) to the simulated %s, verified\n",
                kImageBytes, pages.size(), chip.pageBytes, chip.mcu);
    std::printf("%8s %7s %8s %7s %7s %7s %7s %9s %9s %7s\n", "baud", "total", "identify", "switch",
                "pages", "verify", "jump", "line", "limit", "ratio");
    for (const uint32_t baud : kRates) {
        const Split split = UploadToChip(chip, baud, pages, image);
        const double exchange =
            static_cast<double>(kPageFrameBytes + kPageReplyBytes) * kBitsPerByte / baud;
        const double line = static_cast<double>(pages.size()) * exchange;
        const double limit = static_cast<double>(pages.size()) *
                             (std::max(exchange, kPageEraseSeconds) + kPageWriteSeconds);
        std::printf("%8u %7.3f %8.3f %7.3f %7.3f %7.3f %7.3f %9.3f %9.3f %7.2f%s\n", baud,
                    split.Total(), split.identify, split.rateSwitch, split.pages, split.verify,
                    split.jump, line, limit, split.pages / limit, split.ok ? "" : "  FAILED");
    }
    std::printf(
        "(line: the page frames and their replies on the wire; limit: each page's "
        "exchange or its erase ahead, whichever is longer, and its write of %.1f ms; "
        "ratio: the pages' time against that limit)\n",
        1000 * kPageWriteSeconds);
    std::printf(
        "\nthe same to the simulated chip with one page or two in flight, with the reply "
        "latency of a USB adapter\n");
    std::printf("%-22s %7s %8s %7s %7s %7s %7s\n", "baud, latency, pages", "total", "identify",
                "switch", "pages", "verify", "jump");
    for (const uint32_t baud : {115200u, 921600u}) {
        for (const unsigned latency : {0u, 16u}) {
            for (const unsigned inFlight : {1u, 2u}) {
                const std::string what = std::to_string(baud) + ", " + std::to_string(latency) +
                                         " ms, " + std::to_string(inFlight);
                PrintSplit(what.c_str(), UploadToChip(chip, baud, pages, image, inFlight, latency));
            }
        }
    }
    std::printf(
        "\nthe same to the virtual target (--protocol 2 --real-time, 5 ms a page), "
        "with the reply latency of a USB adapter\n");
    std::printf("%-22s %7s %8s %7s %7s %7s %7s\n", "baud, latency", "total", "identify", "switch",
                "pages", "verify", "jump");
    for (const uint32_t baud : {115200u, 921600u}) {
        for (const unsigned latency : {0u, 16u}) {
            const std::string what = std::to_string(baud) + ", " + std::to_string(latency) + " ms";
            PrintSplit(what.c_str(), UploadToVirtualTarget(baud, latency, pages, image));
        }
    }
    return 0;
}
