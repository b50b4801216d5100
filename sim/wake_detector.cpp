// SPDX-License-Identifier: MIT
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
        m_wrongBaud = 0;
        NoteRate(byte);
        return std::nullopt;
    }
    if (!m_collecting) {
        return std::nullopt;
    }
    m_text.push_back(static_cast<char>(byte.value));
    NoteRate(byte);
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
    wake.wrongBaud = m_wrongBaud;
    return wake;
}

// The host holds the application's rate for 20 ms after the wake-up, ample time for the target
// to read it. A sequence read at another rate counts as sent at that rate however the pty
// buffered it: on a real line the application would have heard garbage, so a wrong -b must
// never pass for a right one.
void WakeDetector::NoteRate(const LineByte& byte) {
    if (m_wrongBaud == 0 && !byte.SentAt(m_appBaud)) {
        m_wrongBaud = byte.baud;
    }
}
