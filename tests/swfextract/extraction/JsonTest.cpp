// The JSON lines of the listing and the manifest: strings written and read back.
#include "Json.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <string>

namespace pictavon::test {
namespace {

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
    EXPECT_FALSE(swf::parseFlatJsonObject(R"({"a": "cut)"));
    EXPECT_FALSE(swf::parseFlatJsonObject(R"({"a": 1} x)"));
}

} // namespace
} // namespace pictavon::test
