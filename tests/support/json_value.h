// SPDX-License-Identifier: MIT
#pragma once
// A strict JSON reader for checking what the programs print: anything that is not exactly
// one valid JSON value (RFC 8259) is refused with the place where it goes wrong.

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;
using JsonArray = std::vector<JsonValue>;

struct JsonValue {
    // null, true/false, a number, a string (UTF-8), an array, an object.
    std::variant<std::nullptr_t, bool, double, std::string, JsonArray, JsonObject> value;

    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    bool IsString() const { return std::holds_alternative<std::string>(value); }
    bool IsNumber() const { return std::holds_alternative<double>(value); }
    bool IsBool() const { return std::holds_alternative<bool>(value); }
    bool IsObject() const { return std::holds_alternative<JsonObject>(value); }
    bool IsArray() const { return std::holds_alternative<JsonArray>(value); }
    const std::string& String() const { return std::get<std::string>(value); }
    double Number() const { return std::get<double>(value); }
    bool Bool() const { return std::get<bool>(value); }
    const JsonObject& Object() const { return std::get<JsonObject>(value); }
    const JsonArray& Array() const { return std::get<JsonArray>(value); }
};

// True with `*value` set when `text` is one JSON value; false with `*error` saying where not.
bool ParseJson(const std::string& text, JsonValue* value, std::string* error);
