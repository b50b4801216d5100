// SPDX-License-Identifier: MIT
#include "image/hex_reader.h"

#include <cstdio>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

void HexReader::SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) {
        Skip();
    }
}

bool HexReader::ReadHexBytes(uint8_t* bytes, size_t count, unsigned& sum) {
    // Nearly all of a file is data fields: decode them in one pass over local pointers and
    // look at the digits one by one only to say where one is not a digit.
    if (m_text.size() - m_offset >= 2 * count) {
        const auto* digits = reinterpret_cast<const unsigned char*>(m_text.data() + m_offset);
        unsigned invalid = 0;
        unsigned total = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t high = hex_digit::kValue[digits[2 * i]];
            const uint8_t low = hex_digit::kValue[digits[2 * i + 1]];
            invalid |= high | low;
            bytes[i] = static_cast<uint8_t>(high << 4 | low);
            total += bytes[i];
        }
        if ((invalid & 0xF0) == 0) {
            m_offset += 2 * count;
            sum += total;
            return true;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (!ReadHexByte(bytes[i])) {
            return false;
        }
        sum += bytes[i];
    }
    return true;
}

bool HexReader::RefuseDigit() {
    if (AtEnd()) {
        return Refuse("file ends inside a record", m_offset);
    }
    const char c = Peek();
    if (c == '\r' || c == '\n') {
        return Refuse("line ends inside a record", m_offset);
    }
    return Refuse("non-hex character " + DescribeCharacter(c) + " inside a record", m_offset);
}

bool HexReader::Refuse(std::string reason, size_t offset) {
    if (!m_refused) {
        m_refused = true;
        m_refusal = {std::move(reason), offset};
    }
    return false;
}

std::string DescribeCharacter(char c) {
    const auto code = static_cast<unsigned char>(c);
    char text[8];
    if (code >= 0x20 && code < 0x7F) {
        std::snprintf(text, sizeof text, "'%c'", c);
    } else {
        std::snprintf(text, sizeof text, "0x%02X", code);
    }
    return text;
}
