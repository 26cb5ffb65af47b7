// The JSON lines of the listing and the manifest: strings written and read back.
#include "Json.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <string>

namespace pictavon::test {
namespace {

// Each text is written as field "p" inside braces and parsed back. The original bytes must come
// back, and "p_hex" must be present exactly when the text is not valid UTF-8. The line must also
// parse with Qt's JSON reader. The texts cover escapes, control characters, multi-byte characters
// and invalid byte sequences.
TEST(Json, StringsRoundTripAndBadUtf8BecomesReplacement) {
    const std::string texts[] = {"plain", "quote \" back \\ tab \t nl \n", "\x01\x1f",
                                 "caf\xc3\xa9 \xf0\x9f\x98\x80", "bad \xff \xc0\xaf \xed\xa0\x80"};
    for (const std::string& text : texts) {
        std::string line = "{";
        swf::appendJsonPath(line, "p", text);
        line += "}";
        const auto object = swf::parseFlatJsonObject(line);
        ASSERT_TRUE(object) << line;
        EXPECT_EQ(swf::recordedPath(*object, "p"), text) << line;
        EXPECT_EQ(object->contains("p_hex"), !swf::isValidUtf8(text)) << line;
        EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(line)).isNull()) << line;
    }
}

// Each case pairs a line with whether the parser must accept it; nested arrays and objects are
// accepted as values.
TEST(Json, OnlyAWellFormedObjectIsRead) {
    const struct {
        const char* text;
        bool read;
    } cases[] = {
        {R"({"a": 1, "b": -2.5e3, "c": true, "d": null, "e": [1, {"f": 2}], "g": "x"} )", true},
        {R"({"a": "\u00e9\ud83d\ude00"})", true},
        {"{}", true},
        // numbers as JSON spells them, nothing else
        {R"({"a": 1-2e})", false},
        {R"({"a": 1e})", false},
        {R"({"a": --1})", false},
        {R"({"a": +1})", false},
        {R"({"a": 01})", false},
        {R"({"a": 1.})", false},
        {R"({"a": .5})", false},
        {R"({"a": 0x10})", false},
        {R"({"a": 1..2})", false},
        {R"({"a": nul})", false},
        {R"({"a": truefalse})", false},
        // strings, structure and what follows
        {R"({"a": "cut)", false},
        {R"({"a": 1} x)", false},
        {R"({"a": 1}{})", false},
        {R"({"a": 1,})", false},
        {R"({"a" 1})", false},
        {R"({"a": [1, 2})", false},
        {R"({"a": "\x"})", false},
        {R"({"a": "\ud800"})", false},
        {"{\"a\": \"tab\tinside\"}", false},
        {"{\"a\": \"\xff\"}", false},
        {R"([1, 2])", false},
        {R"("text")", false},
        {"", false},
    };
    for (const auto& [text, read] : cases) {
        EXPECT_EQ(swf::parseFlatJsonObject(text).has_value(), read) << text;
    }
    // Of the five keys, only four entries are kept, and "nested" is not among them. Numbers and
    // null keep their text as spelled. Strings are unescaped and flagged with isString.
    const auto object = swf::parseFlatJsonObject(
        R"({"n": 12, "s": "a\"b", "f": -2.5e3, "nested": {"n": 3}, "z": null})");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->size(), 4u);
    EXPECT_EQ(object->at("n").text, "12");
    EXPECT_FALSE(object->at("n").isString);
    EXPECT_EQ(object->at("s").text, "a\"b");
    EXPECT_TRUE(object->at("s").isString);
    EXPECT_EQ(object->at("f").text, "-2.5e3");
    EXPECT_EQ(object->at("z").text, "null");
}

} // namespace
} // namespace pictavon::test
