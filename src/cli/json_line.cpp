// SPDX-License-Identifier: MIT
#include "cli/json_line.h"

#include <cmath>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence starting at `text[i]`, or 0 when there is none.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned lead = byte(i);
    size_t length = 0;
    unsigned lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    unsigned codePoint = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (codePoint < lowest || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
        codePoint > 0x10FFFF) {
        return 0;
    }
    return length;
}

std::string Escaped(unsigned codePoint) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", codePoint);
    return text;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            const size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                json += Escaped(byte);
                ++i;
            } else {
                json.append(text, i, length);
                i += length;
            }
            continue;
        }
        switch (byte) {
            case '"':
                json += "\\\"";
                break;
            case '\\':
                json += "\\\\";
                break;
            case '\n':
                json += "\\n";
                break;
            case '\r':
                json += "\\r";
                break;
            case '\t':
                json += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    json += Escaped(byte);
                } else {
                    json += static_cast<char>(byte);
                }
        }
        ++i;
    }
    return json + "\"";
}

JsonLine& JsonLine::AddRaw(const std::string& key, const std::string& json) {
    if (!m_fields.empty()) {
        m_fields += ",";
    }
    m_fields += JsonString(key) + ":" + json;
    return *this;
}

JsonLine& JsonLine::Add(const std::string& key, const std::string& value) {
    return AddRaw(key, JsonString(value));
}

JsonLine& JsonLine::Add(const std::string& key, const char* value) {
    return AddRaw(key, JsonString(value));
}

JsonLine& JsonLine::Add(const std::string& key, bool value) {
    return AddRaw(key, value ? "true" : "false");
}

JsonLine& JsonLine::Add(const std::string& key, int64_t value) {
    return AddRaw(key, std::to_string(value));
}

JsonLine& JsonLine::Add(const std::string& key, uint64_t value) {
    return AddRaw(key, std::to_string(value));
}

JsonLine& JsonLine::Add(const std::string& key, double value, int decimals) {
    // JSON has no spelling for them.
    if (!std::isfinite(value)) {
        return AddRaw(key, "null");
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return AddRaw(key, text);
}

JsonLine& JsonLine::Add(const std::string& key, const std::vector<std::string>& values) {
    std::string json = "[";
    for (const std::string& value : values) {
        json += (json.size() > 1 ? "," : "") + JsonString(value);
    }
    return AddRaw(key, json + "]");
}

JsonLine& JsonLine::Add(const std::string& key, const std::vector<unsigned>& values) {
    std::string json = "[";
    for (const unsigned value : values) {
        json += (json.size() > 1 ? "," : "") + std::to_string(value);
    }
    return AddRaw(key, json + "]");
}

JsonLine& JsonLine::AddOrNull(const std::string& key, const std::string& value) {
    return value.empty() ? AddRaw(key, "null") : Add(key, value);
}
