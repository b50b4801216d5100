// SPDX-License-Identifier: MIT
#pragma once
// One JSON object written on one line (JSON Lines), field by field in the order added. Text
// that is not valid UTF-8 (a USB product string, a file name) still gives valid JSON: each stray
// byte is written as the code point of the same number.

#include <cstdint>
#include <string>
#include <vector>

class JsonLine {
public:
    JsonLine& Add(const std::string& key, const std::string& value);
    JsonLine& Add(const std::string& key, const char* value);
    JsonLine& Add(const std::string& key, bool value);
    JsonLine& Add(const std::string& key, int64_t value);
    JsonLine& Add(const std::string& key, uint64_t value);
    JsonLine& Add(const std::string& key, unsigned value) { return Add(key, uint64_t{value}); }
    JsonLine& Add(const std::string& key, int value) { return Add(key, int64_t{value}); }
    // Fixed-point, as many decimals as asked: a time in seconds, a ratio.
    JsonLine& Add(const std::string& key, double value, int decimals);
    JsonLine& Add(const std::string& key, const std::vector<std::string>& values);
    JsonLine& Add(const std::string& key, const std::vector<unsigned>& values);
    // null when the key's value is not known.
    JsonLine& AddNull(const std::string& key) { return AddRaw(key, "null"); }
    // A string field that may be absent: null when `value` is empty.
    JsonLine& AddOrNull(const std::string& key, const std::string& value);

    // The object, without a newline.
    std::string Text() const { return "{" + m_fields + "}"; }

private:
    JsonLine& AddRaw(const std::string& key, const std::string& json);

    std::string m_fields;
};

// `text` as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);
