// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "cli/json_line.h"
#include "support/json_value.h"

namespace {

JsonValue Parsed(const std::string& text) {
    JsonValue value;
    std::string error;
    EXPECT_TRUE(ParseJson(text, &value, &error)) << text << ": " << error;
    return value;
}

TEST(JsonString, AnyBytesGiveAValidStringThatReadsBackAsMeant) {
    struct Case {
        std::string raw;
        std::string readBack;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"quote \" backslash \\ slash /", "quote \" backslash \\ slash /"},
        {"line\nfeed\r\ttab", "line\nfeed\r\ttab"},
        {std::string("nul\0bell\a", 9), std::string("nul\0bell\a", 9)},
        {"\x7f", "\x7f"},
        {"M\xc3\xbcller \xe2\x82\xac \xf0\x9f\x94\x8c",
         "M\xc3\xbcller \xe2\x82\xac \xf0\x9f\x94\x8c"},
        // Stray bytes are read as Latin-1, so nothing is lost and the JSON stays valid.
        {"latin-1 M\xfcller", "latin-1 M\xc3\xbcller"},
        {"cut \xe2\x82", "cut \xc3\xa2\xc2\x82"},
        {"overlong \xc0\xaf", "overlong \xc3\x80\xc2\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \xc3\xad\xc2\xa0\xc2\x80"},
    };
    for (const Case& c : cases) {
        const JsonValue value = Parsed(JsonString(c.raw));
        ASSERT_TRUE(value.IsString()) << c.raw;
        EXPECT_EQ(value.String(), c.readBack);
    }
}

TEST(JsonLine, FieldsInTheOrderAddedOnOneLine) {
    JsonLine line;
    line.Add("event", "result")
        .Add("ok", true)
        .Add("pages", 128u)
        .Add("offset", -3)
        .Add("seconds", 18.94, 2)
        .Add("never", 1.0 / 0.0, 1)
        .Add("list", std::vector<std::string>{"a", "b"})
        .AddOrNull("device", "")
        .AddOrNull("port", "/dev/pts/3");
    EXPECT_EQ(line.Text(),
              "{\"event\":\"result\",\"ok\":true,\"pages\":128,\"offset\":-3,\"seconds\":18.94,"
              "\"never\":null,\"list\":[\"a\",\"b\"],\"device\":null,\"port\":\"/dev/pts/3\"}");
    EXPECT_TRUE(Parsed(line.Text()).IsObject());
    EXPECT_EQ(JsonLine().Text(), "{}");
}

// The schema tests rest on this reader: it must refuse what a JSON reader elsewhere would.
TEST(JsonReader, RefusesWhatIsNotJson) {
    const std::vector<std::string> refused = {
        "",    "{",   "{\"a\":1,}",    "{'a':1}", "{\"a\":1}{}", "[1,]",        "01",
        "1.",  "NaN", "\"tab\there\"", "\"\\x\"", "\"\xff\"",    "\"\\ud800\"", "{\"a\":1,\"a\":2}",
        "tru", "-",
    };
    for (const std::string& text : refused) {
        JsonValue value;
        std::string error;
        EXPECT_FALSE(ParseJson(text, &value, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
