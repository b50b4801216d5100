// SPDX-License-Identifier: MIT
#pragma once
// Reads the fields of HEX records from a file's text, strictly: a field is hex digits and
// nothing else. The first refusal is kept with the offset where it was found.
// The digit readers are inline: they run once or twice for every character of the file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct HexRefusal {
    std::string reason;
    size_t offset = 0;  // into the text
};

namespace hex_digit {

constexpr uint8_t kNotHex = 0xFF;

constexpr std::array<uint8_t, 256> MakeValueTable() {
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

inline constexpr std::array<uint8_t, 256> kValue = MakeValueTable();

}  // namespace hex_digit

class HexReader {
public:
    explicit HexReader(std::string_view text) : m_text(text) {}

    // Passes the blanks and line ends that may stand between records.
    void SkipBlanks();
    bool AtEnd() const { return m_offset == m_text.size(); }
    char Peek() const { return m_text[m_offset]; }  // only when not AtEnd()
    void Skip() { ++m_offset; }
    size_t Offset() const { return m_offset; }

    bool ReadHexDigit(uint8_t& value) {
        if (m_offset < m_text.size()) {
            const uint8_t digit = hex_digit::kValue[static_cast<unsigned char>(m_text[m_offset])];
            if (digit != hex_digit::kNotHex) {
                value = digit;
                ++m_offset;
                return true;
            }
        }
        return RefuseDigit();
    }
    bool ReadHexByte(uint8_t& value) {
        uint8_t high = 0;
        uint8_t low = 0;
        if (!ReadHexDigit(high) || !ReadHexDigit(low)) {
            return false;
        }
        value = static_cast<uint8_t>(high << 4 | low);
        return true;
    }
    bool ReadHexWord(uint16_t& value) {
        uint8_t high = 0;
        uint8_t low = 0;
        if (!ReadHexByte(high) || !ReadHexByte(low)) {
            return false;
        }
        value = static_cast<uint16_t>(high << 8 | low);
        return true;
    }

    // `count` bytes into `bytes`, their sum added to `sum`: the data field of a record.
    bool ReadHexBytes(uint8_t* bytes, size_t count, unsigned& sum);

    // Keeps the first refusal only; always false, so a reader can `return Refuse(...)`.
    bool Refuse(std::string reason, size_t offset);
    const HexRefusal& Refusal() const { return m_refusal; }

private:
    // Why the character under the reader is not a digit.
    bool RefuseDigit();

    std::string_view m_text;
    size_t m_offset = 0;
    bool m_refused = false;
    HexRefusal m_refusal;
};

// A character as a message shows it: 'x' when printable, else its code.
std::string DescribeCharacter(char c);
