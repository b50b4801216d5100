// SPDX-License-Identifier: MIT
#include "link/network/rfc2217.h"

namespace rfc2217 {

// RFC 2217's numbering: parity 1 none, 2 odd, 3 even, 4 mark, 5 space; stop size 1 one,
// 2 two, 3 one and a half.
uint8_t ParityCode(Parity parity) {
    return static_cast<uint8_t>(static_cast<uint8_t>(parity) + 1);
}

uint8_t StopSizeCode(StopBits stopBits) {
    switch (stopBits) {
        case StopBits::OneAndHalf:
            return 3;
        case StopBits::Two:
            return 2;
        case StopBits::One:
            break;
    }
    return 1;
}

void AppendData(std::vector<uint8_t>& out, uint8_t byte) {
    out.push_back(byte);
    if (byte == kIac) {
        out.push_back(kIac);
    }
}

void AppendNegotiation(std::vector<uint8_t>& out, uint8_t verb, uint8_t option) {
    out.insert(out.end(), {kIac, verb, option});
}

void AppendCommand(std::vector<uint8_t>& out, uint8_t command, const std::vector<uint8_t>& value) {
    out.insert(out.end(), {kIac, kSubBegin, kComPort, command});
    for (const uint8_t byte : value) {
        AppendData(out, byte);
    }
    out.insert(out.end(), {kIac, kSubEnd});
}

std::vector<uint8_t> BaudValue(uint32_t baud) {
    return {static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16),
            static_cast<uint8_t>(baud >> 8), static_cast<uint8_t>(baud)};
}

uint32_t BaudOf(const std::vector<uint8_t>& value) {
    uint32_t baud = 0;
    for (const uint8_t byte : value) {
        baud = baud << 8 | byte;
    }
    return value.size() == 4 ? baud : 0;
}

void Decoder::Feed(const uint8_t* bytes, size_t count, std::deque<uint8_t>& data) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        switch (m_state) {
            case State::Data:
                if (byte == kIac) {
                    m_state = State::Command;
                } else {
                    data.push_back(byte);
                }
                break;
            case State::Command:
                if (byte == kIac) {
                    data.push_back(byte);
                    m_state = State::Data;
                } else if (byte >= kWill) {
                    m_verb = byte;
                    m_state = State::Option;
                } else if (byte == kSubBegin) {
                    m_sub.clear();
                    m_subCut = false;
                    m_state = State::Sub;
                } else {
                    m_state = State::Data;  // NOP, GA and the like carry nothing for us
                }
                break;
            case State::Option:
                negotiations.push_back({m_verb, byte});
                m_state = State::Data;
                break;
            case State::Sub:
                if (byte == kIac) {
                    m_state = State::SubCommand;
                } else if (m_sub.size() < kLongestSub) {
                    m_sub.push_back(byte);
                } else {
                    m_subCut = true;
                }
                break;
            case State::SubCommand:
                if (byte == kIac) {
                    if (m_sub.size() < kLongestSub) {
                        m_sub.push_back(byte);
                    }
                    m_state = State::Sub;
                } else {
                    // IAC SE ends it; any other command inside is a broken one, ended as well.
                    EndSub();
                    m_state = State::Data;
                }
                break;
        }
    }
}

void Decoder::EndSub() {
    if (m_subCut || m_sub.size() < 2 || m_sub[0] != kComPort) {
        return;
    }
    commands.push_back({m_sub[1], std::vector<uint8_t>(m_sub.begin() + 2, m_sub.end())});
}

}  // namespace rfc2217
