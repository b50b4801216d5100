#include "cli/progress_bar.h"

#include <algorithm>

namespace {

constexpr int kBarWidth = 30;

std::string Duration(double seconds) {
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

void ProgressBar::Start(const UploadProgress& progress) {
    m_start = Clock::now();
    m_lastPercentText.clear();
    Update(progress, "");
}

void ProgressBar::Update(const UploadProgress& progress, const std::string& percentText) {
    if (m_terminal) {
        std::fprintf(m_out, "\r%s\x1b[K", BarLine(progress, percentText).c_str());
        m_lineOpen = true;
    } else if (!percentText.empty() && percentText != m_lastPercentText) {
        std::fprintf(m_out, "%s\n", percentText.c_str());
    }
    m_lastPercentText = percentText;
    std::fflush(m_out);
}

void ProgressBar::Finish() {
    if (m_lineOpen) {
        std::fprintf(m_out, "\n");
        std::fflush(m_out);
        m_lineOpen = false;
    }
}

std::string ProgressBar::BarLine(const UploadProgress& progress,
                                 const std::string& percentText) const {
    const double done = progress.imageLength == 0 ? 1.0
                                                  : static_cast<double>(progress.bytesSent) /
                                                        static_cast<double>(progress.imageLength);
    const int filled = std::min(kBarWidth, static_cast<int>(done * kBarWidth));
    const std::string bar =
        std::string(static_cast<size_t>(filled), '#') + std::string(kBarWidth - filled, '-');

    const double elapsed = std::chrono::duration<double>(Clock::now() - m_start).count();
    std::string rate = "-- B/s";
    std::string left = "-:-- left";
    if (progress.bytesSent > 0 && elapsed > 0) {
        const double bytesPerSecond = static_cast<double>(progress.bytesSent) / elapsed;
        const uint64_t remaining = progress.imageLength > progress.bytesSent
                                       ? progress.imageLength - progress.bytesSent
                                       : 0;
        rate = std::to_string(static_cast<long>(bytesPerSecond + 0.5)) + " B/s";
        left = Duration(static_cast<double>(remaining) / bytesPerSecond) + " left";
    }

    char line[160];
    std::snprintf(line, sizeof line, "[%s] %u/%u pages  %5s  %10s  %s", bar.c_str(),
                  progress.pagesSent, progress.pageCount,
                  percentText.empty() ? "" : percentText.c_str(), rate.c_str(), left.c_str());
    return line;
}
