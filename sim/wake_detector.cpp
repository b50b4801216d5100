#include "wake_detector.h"

#include <cctype>

#include "link/frame.h"

namespace {

constexpr std::string_view kKeyword = frame::kWakeKeyword;
constexpr size_t kAddressLength = 4;  // 'u' and three digits

bool IsKeywordPrefix(const std::string& text) {
    return kKeyword.starts_with(text);
}

bool IsAddressPrefix(const std::string& text) {
    if (text.empty() || text[0] != static_cast<char>(frame::kWakeAddressed)) {
        return false;
    }
    for (size_t i = 1; i < text.size(); ++i) {
        if (i >= kAddressLength || !std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<WakeUp> WakeDetector::Feed(const LineByte& byte) {
    if (byte.value == frame::kWakeEscape) {
        m_collecting = true;
        m_text.clear();
        m_firstReadId = byte.readId;
        m_oneRead = true;
        m_wrongBaud = byte.baud == m_appBaud ? 0 : byte.baud;
        m_firstBaud = byte.baud;
        return std::nullopt;
    }
    if (!m_collecting) {
        return std::nullopt;
    }
    m_text.push_back(static_cast<char>(byte.value));
    m_oneRead = m_oneRead && byte.readId == m_firstReadId;
    if (byte.baud != m_appBaud && m_wrongBaud == 0) {
        m_wrongBaud = byte.baud;
    }
    const bool keyword = IsKeywordPrefix(m_text);
    const bool addressed = IsAddressPrefix(m_text);
    if (!keyword && !addressed) {
        m_collecting = false;
        return std::nullopt;
    }
    WakeUp wake;
    if (keyword && m_text.size() == kKeyword.size()) {
        wake.keyword = true;
    } else if (addressed && m_text.size() == kAddressLength) {
        wake.address = static_cast<unsigned>(std::stoul(m_text.substr(1)));
    } else {
        return std::nullopt;
    }
    m_collecting = false;
    wake.atAppRate = AtAppRate();
    wake.baud = wake.atAppRate ? m_appBaud : m_wrongBaud;
    return wake;
}

// The host writes the wake-up, waits 20 ms and only then switches to the bootloader's rate.
// A sequence read in one piece at that rate may have been overtaken by the switch while this
// process waited for the processor, so it counts as sent at the application's rate.
bool WakeDetector::AtAppRate() const {
    if (m_wrongBaud == 0) {
        return true;
    }
    return m_oneRead && m_firstBaud == kBootloaderBaud;
}
