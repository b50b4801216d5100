// SPDX-License-Identifier: MIT
#include "support/json_value.h"

#include <cmath>
#include <cstdlib>

namespace {

// Deeper nesting than any of our objects has means the text is not what we meant to print.
constexpr int kMaxDepth = 32;

class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    bool Document(JsonValue* value, std::string* error) {
        SkipBlanks();
        const bool ok = Value(value, 0) &&
                        (SkipBlanks(), m_at == m_text.size() || Fail("text after the value"));
        if (!ok) {
            *error = "at " + std::to_string(m_at) + ": " + m_error;
        }
        return ok;
    }

private:
    bool Fail(const std::string& why) {
        if (m_error.empty()) {
            m_error = why;
        }
        return false;
    }

    void SkipBlanks() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
            ++m_at;
        }
    }

    bool Literal(const std::string& word) {
        if (m_text.compare(m_at, word.size(), word) != 0) {
            return Fail("not a JSON value");
        }
        m_at += word.size();
        return true;
    }

    bool Value(JsonValue* value, int depth) {
        if (depth > kMaxDepth) {
            return Fail("nested too deep");
        }
        if (m_at >= m_text.size()) {
            return Fail("the text ends where a value should be");
        }
        const char c = m_text[m_at];
        if (c == '{') {
            JsonObject object;
            if (!Object(&object, depth)) {
                return false;
            }
            value->value = std::move(object);
            return true;
        }
        if (c == '[') {
            JsonArray array;
            if (!Array(&array, depth)) {
                return false;
            }
            value->value = std::move(array);
            return true;
        }
        if (c == '"') {
            std::string text;
            if (!String(&text)) {
                return false;
            }
            value->value = std::move(text);
            return true;
        }
        if (c == 't') {
            value->value = true;
            return Literal("true");
        }
        if (c == 'f') {
            value->value = false;
            return Literal("false");
        }
        if (c == 'n') {
            value->value = nullptr;
            return Literal("null");
        }
        double number = 0;
        if (!Number(&number)) {
            return false;
        }
        value->value = number;
        return true;
    }

    bool Take(char c) {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // The items of an object or an array between their brackets, separated by commas.
    template <typename ReadItem>
    bool Items(char close, ReadItem readItem) {
        ++m_at;
        SkipBlanks();
        if (Take(close)) {
            return true;
        }
        for (;;) {
            SkipBlanks();
            if (!readItem()) {
                return false;
            }
            SkipBlanks();
            if (Take(',')) {
                continue;
            }
            if (Take(close)) {
                return true;
            }
            return Fail(std::string("',' or '") + close + "' missing");
        }
    }

    bool Object(JsonObject* object, int depth) {
        return Items('}', [&] {
            std::string key;
            if (m_at >= m_text.size() || m_text[m_at] != '"') {
                return Fail("an object key must be a string");
            }
            if (!String(&key)) {
                return false;
            }
            if (object->count(key) != 0) {
                return Fail("the key \"" + key + "\" comes twice");
            }
            SkipBlanks();
            if (!Take(':')) {
                return Fail("':' missing after a key");
            }
            SkipBlanks();
            return Value(&(*object)[key], depth + 1);
        });
    }

    bool Array(JsonArray* array, int depth) {
        return Items(']', [&] {
            array->emplace_back();
            return Value(&array->back(), depth + 1);
        });
    }

    bool Hex4(unsigned* code) {
        if (m_at + 4 > m_text.size()) {
            return Fail("\\u needs four hex digits");
        }
        *code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            unsigned digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else {
                return Fail("\\u needs four hex digits");
            }
            *code = *code * 16 + digit;
        }
        return true;
    }

    static void AppendUtf8(unsigned code, std::string* out) {
        if (code < 0x80) {
            *out += static_cast<char>(code);
        } else if (code < 0x800) {
            *out += static_cast<char>(0xC0 | (code >> 6));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *out += static_cast<char>(0xE0 | (code >> 12));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (code >> 18));
            *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Raw bytes of a string must be UTF-8 in its shortest form.
    bool Utf8Sequence(std::string* out) {
        const auto lead = static_cast<unsigned char>(m_text[m_at]);
        size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || lead > 0xF4 || lead == 0xC0 || lead == 0xC1 ||
            m_at + length > m_text.size()) {
            return Fail("a string holds a byte that is not UTF-8");
        }
        unsigned code = lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(m_text[m_at + k]);
            if ((next & 0xC0) != 0x80) {
                return Fail("a string holds a byte that is not UTF-8");
            }
            code = (code << 6) | (next & 0x3F);
        }
        const unsigned lowest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return Fail("a string holds a byte that is not UTF-8");
        }
        out->append(m_text, m_at, length);
        m_at += length;
        return true;
    }

    bool String(std::string* out) {
        ++m_at;
        for (;;) {
            if (m_at >= m_text.size()) {
                return Fail("a string is not closed");
            }
            const auto c = static_cast<unsigned char>(m_text[m_at]);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20) {
                return Fail("a control character inside a string");
            }
            if (c >= 0x80) {
                if (!Utf8Sequence(out)) {
                    return false;
                }
                continue;
            }
            ++m_at;
            if (c != '\\') {
                *out += static_cast<char>(c);
                continue;
            }
            if (m_at >= m_text.size()) {
                return Fail("a string is not closed");
            }
            const char escape = m_text[m_at++];
            switch (escape) {
                case '"':
                case '\\':
                case '/':
                    *out += escape;
                    break;
                case 'b':
                    *out += '\b';
                    break;
                case 'f':
                    *out += '\f';
                    break;
                case 'n':
                    *out += '\n';
                    break;
                case 'r':
                    *out += '\r';
                    break;
                case 't':
                    *out += '\t';
                    break;
                case 'u': {
                    unsigned code = 0;
                    if (!Hex4(&code)) {
                        return false;
                    }
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        unsigned low = 0;
                        if (m_text.compare(m_at, 2, "\\u") != 0 || (m_at += 2, !Hex4(&low)) ||
                            low < 0xDC00 || low > 0xDFFF) {
                            return Fail("a lone surrogate");
                        }
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        return Fail("a lone surrogate");
                    }
                    AppendUtf8(code, out);
                    break;
                }
                default:
                    return Fail("an unknown escape in a string");
            }
        }
    }

    bool Digits() {
        const size_t start = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            ++m_at;
        }
        return m_at > start;
    }

    bool Number(double* number) {
        const size_t start = m_at;
        if (m_text[m_at] == '-') {
            ++m_at;
        }
        if (m_at < m_text.size() && m_text[m_at] == '0') {
            ++m_at;
        } else if (!Digits()) {
            return Fail("not a JSON value");
        }
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (!Digits()) {
                return Fail("digits missing after '.'");
            }
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) {
                ++m_at;
            }
            if (!Digits()) {
                return Fail("digits missing in an exponent");
            }
        }
        *number = std::strtod(m_text.substr(start, m_at - start).c_str(), nullptr);
        return std::isfinite(*number) || Fail("a number out of range");
    }

    const std::string& m_text;
    size_t m_at = 0;
    std::string m_error;
};

}  // namespace

bool ParseJson(const std::string& text, JsonValue* value, std::string* error) {
    return Parser(text).Document(value, error);
}
