#pragma once
// Reads the fields of HEX records from a file's text, strictly: a field is hex digits and
// nothing else. The first refusal is kept with the offset where it was found.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct HexRefusal {
    std::string reason;
    size_t offset = 0;  // into the text
};

class HexReader {
public:
    explicit HexReader(std::string_view text) : m_text(text) {}

    // Passes the blanks and line ends that may stand between records.
    void SkipBlanks();
    bool AtEnd() const { return m_offset == m_text.size(); }
    char Peek() const { return m_text[m_offset]; }  // only when not AtEnd()
    void Skip() { ++m_offset; }
    size_t Offset() const { return m_offset; }

    bool ReadHexDigit(uint8_t& value);
    bool ReadHexByte(uint8_t& value);
    bool ReadHexWord(uint16_t& value);

    // Keeps the first refusal only; always false, so a reader can `return Refuse(...)`.
    bool Refuse(std::string reason, size_t offset);
    const HexRefusal& Refusal() const { return m_refusal; }

private:
    std::string_view m_text;
    size_t m_offset = 0;
    bool m_refused = false;
    HexRefusal m_refusal;
};

// A character as a message shows it: 'x' when printable, else its code.
std::string DescribeCharacter(char c);
