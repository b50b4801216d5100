// SPDX-License-Identifier: MIT
// Upload benchmark: a 32 KiB image to a 128-byte-page device, first on a target paced at the real
// line rate (to see how close the host comes to the line's limit and what CPU it spends), then
// on an unpaced target (to see the host's own cost per page). Prints figures; asserts nothing.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ops/firmware_upload.h"
#include "support/virtual_target.h"

namespace {

constexpr size_t kImageBytes = 32 * 1024;
constexpr unsigned kPageBytes = 128;
constexpr const char* kDevice = "0x91";  // 128-byte pages
constexpr unsigned kPageWriteMs = 5;     // a little above an ATmega page erase-and-write
constexpr double kLineBaud = 9600;
constexpr double kBitsPerByte = 10;  // start, 8 data, stop
constexpr double kRatioGoal = 1.02;
constexpr double kCpuShareGoal = 0.02;

// Counts the bytes that really crossed the line, in both directions.
class CountingPort : public CSerialPort {
public:
    PortResult Write(std::span<const uint8_t> bytes) override {
        PortResult written = CSerialPort::Write(bytes);
        m_bytes += written ? bytes.size() : 0;
        return written;
    }
    PortResult ReadByte(uint8_t* byte) override {
        PortResult read = CSerialPort::ReadByte(byte);
        m_bytes += read ? 1 : 0;
        return read;
    }
    uint64_t Bytes() const { return m_bytes; }

private:
    uint64_t m_bytes = 0;
};

class SilentUi : public UploadUi {
public:
    void ShowMessage(const std::string& text, const std::string&, MessageIcon) override {
        boxes.push_back(text);
    }
    void ClearIdentity() override {}
    void ShowIdentity(const std::optional<BootloaderIdentity>&) override {}
    void ShowProgress(const UploadProgress&) override {}

    std::vector<std::string> boxes;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Figures {
    bool ok = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    uint64_t lineBytes = 0;
};

Figures Upload(const std::vector<std::string>& targetArgs, const std::string& imagePath) {
    VirtualTarget target(targetArgs);
    CountingPort port;
    CBootloaderLink link(port);
    SilentUi ui;
    UploadRequest request;
    request.link.portName = target.Device();
    request.path = imagePath;

    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    Figures figures;
    figures.ok = UploadFirmware(request, port, link, ui).result == UploadResult::Ok;
    figures.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.cpuSeconds = CpuSeconds() - cpuBefore;
    figures.lineBytes = port.Bytes();
    if (target.Stop() != 0) {
        std::fprintf(stderr, "target reported: %s\n", target.Stderr().c_str());
        figures.ok = false;
    }
    for (const std::string& box : ui.boxes) {
        std::printf("  box: %s\n", box.c_str());
    }
    return figures;
}

}  // namespace

int main() {
    const std::string dir = std::filesystem::temp_directory_path() / "zentrik-upload-bench";
    std::filesystem::create_directories(dir);
    const std::string imagePath = dir + "/image.bin";
    {
        std::ofstream image(imagePath, std::ios::binary);
        for (size_t i = 0; i < kImageBytes; ++i) {
            image.put(static_cast<char>((i * 7 + 3) % 255));
        }
    }
    const unsigned pages = static_cast<unsigned>(kImageBytes / kPageBytes);

    std::printf("upload of %zu bytes, %u pages of %u bytes, page write %u ms\n", kImageBytes, pages,
                kPageBytes, kPageWriteMs);
    std::printf("paced target (--real-time, 9600 baud):\n");
    const Figures paced = Upload(
        {"--device", kDevice, "--real-time", "--page-write-ms", std::to_string(kPageWriteMs)},
        imagePath);
    const double limit = static_cast<double>(paced.lineBytes) * kBitsPerByte / kLineBaud +
                         pages * kPageWriteMs / 1000.0;
    const double ratio = paced.wallSeconds / limit;
    const double cpuShare = paced.cpuSeconds / paced.wallSeconds;
    std::printf("  wall time      %8.3f s\n", paced.wallSeconds);
    std::printf("  line limit     %8.3f s  (%llu bytes on the wire x 10 / 9600 + %u x %u ms)\n",
                limit, static_cast<unsigned long long>(paced.lineBytes), pages, kPageWriteMs);
    std::printf("  ratio          %8.4f    (goal <= %.2f: %s)\n", ratio, kRatioGoal,
                ratio <= kRatioGoal ? "met" : "MISSED");
    std::printf("  host CPU       %8.3f s  = %.2f %% of wall (goal <= %.0f %%: %s)\n",
                paced.cpuSeconds, 100 * cpuShare, 100 * kCpuShareGoal,
                cpuShare <= kCpuShareGoal ? "met" : "MISSED");

    std::printf("unpaced target:\n");
    const Figures unpaced = Upload({"--device", kDevice}, imagePath);
    std::printf("  wall time      %8.3f s\n", unpaced.wallSeconds);
    std::printf("  pages/s        %8.0f\n", pages / unpaced.wallSeconds);
    std::printf("  host CPU       %8.3f s  = %.1f us per page\n", unpaced.cpuSeconds,
                1e6 * unpaced.cpuSeconds / pages);

    std::filesystem::remove_all(dir);
    return paced.ok && unpaced.ok ? 0 : 1;
}
