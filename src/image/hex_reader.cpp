#include "image/hex_reader.h"

#include <array>
#include <cstdio>

namespace {

constexpr uint8_t kNotHex = 0xFF;

constexpr std::array<uint8_t, 256> MakeDigitTable() {
    std::array<uint8_t, 256> table{};
    table.fill(kNotHex);
    for (int i = 0; i < 10; ++i) {
        table['0' + i] = static_cast<uint8_t>(i);
    }
    for (int i = 0; i < 6; ++i) {
        table['A' + i] = static_cast<uint8_t>(10 + i);
        table['a' + i] = static_cast<uint8_t>(10 + i);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kDigitValue = MakeDigitTable();

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

void HexReader::SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) {
        Skip();
    }
}

bool HexReader::ReadHexDigit(uint8_t& value) {
    if (AtEnd()) {
        return Refuse("file ends inside a record", m_offset);
    }
    const char c = Peek();
    const uint8_t digit = kDigitValue[static_cast<unsigned char>(c)];
    if (digit == kNotHex) {
        if (c == '\r' || c == '\n') {
            return Refuse("line ends inside a record", m_offset);
        }
        return Refuse("non-hex character " + DescribeCharacter(c) + " inside a record", m_offset);
    }
    value = digit;
    Skip();
    return true;
}

bool HexReader::ReadHexByte(uint8_t& value) {
    uint8_t high = 0;
    uint8_t low = 0;
    if (!ReadHexDigit(high) || !ReadHexDigit(low)) {
        return false;
    }
    value = static_cast<uint8_t>(high << 4 | low);
    return true;
}

bool HexReader::ReadHexWord(uint16_t& value) {
    uint8_t high = 0;
    uint8_t low = 0;
    if (!ReadHexByte(high) || !ReadHexByte(low)) {
        return false;
    }
    value = static_cast<uint16_t>(high << 8 | low);
    return true;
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
