// The JSON the tool writes (the --json listing and the manifest's lines), byte
// for byte: scripts and resumed runs read it, so its form must not drift.
#include "Catalog.h"
#include "Listing.h"
#include "Manifest.h"

#include <gtest/gtest.h>
#include <string>

namespace pictavon::test {
namespace {

// A path with every kind of byte a string escapes or replaces: quote,
// backslash, the control characters with and without a short escape, valid
// UTF-8, and bytes that are not UTF-8 (a stray continuation, an overlong
// form, a surrogate, a cut sequence).
const std::string kOddPath = "/in/\"q\" \\ \t\n\r\b\f\x01\x1f caf\xc3\xa9 \xf0\x9f\x98\x80 "
                             "\xff \xc0\xaf \xed\xa0\x80 \xe2\x82.swf";

TEST(JsonOutput, TheListingKeepsItsBytes) {
    swf::Catalog catalog;
    catalog.images = {{1, swf::ImageKind::Jpeg, 21, 8, 6, false, 123, {}},
                      {7, swf::ImageKind::Png, 36, 4, 3, true, 45, {}}};
    catalog.warnings = {"image 3: \"odd\" \x02", "two"};
    catalog.damage = "cut \xff short";
    EXPECT_EQ(swf::formatJsonListing(kOddPath, catalog),
              R"({
  "file": "/in/\"q\" \\ \t\n\r\u0008\u000c\u0001\u001f café 😀 \ufffd \ufffd\ufffd \ufffd\ufffd\ufffd \ufffd\ufffd.swf", "file_hex": "2f696e2f227122205c20090a0d080c011f20636166c3a920f09f988020ff20c0af20eda08020e2822e737766",
  "images": [
    {"id": 1, "kind": "jpeg", "tag": 21, "width": 8, "height": 6, "alpha": false, "bytes": 123, "names": []},
    {"id": 7, "kind": "png", "tag": 36, "width": 4, "height": 3, "alpha": true, "bytes": 45, "names": []}
  ],
  "warnings": ["image 3: \"odd\" \u0002", "two"],
  "damage": "cut \ufffd short"
}
)");
    EXPECT_EQ(swf::formatJsonListing("plain.swf", swf::Catalog{}), R"({
  "file": "plain.swf",
  "images": [],
  "warnings": [],
  "damage": null
}
)");
}

TEST(JsonOutput, TheManifestLinesKeepTheirBytes) {
    swf::PictureRecord written{{2, swf::ImageKind::Png, 20, 640, 480, false, 9, {}},
                               "/out/a\xff.png",
                               "",
                               1234,
                               std::string(64, 'a'),
                               {}};
    EXPECT_EQ(
        swf::pictureLine(kOddPath, written),
        R"({"source": "/in/\"q\" \\ \t\n\r\u0008\u000c\u0001\u001f café 😀 \ufffd \ufffd\ufffd \ufffd\ufffd\ufffd \ufffd\ufffd.swf", "source_hex": "2f696e2f227122205c20090a0d080c011f20636166c3a920f09f988020ff20c0af20eda08020e2822e737766", "id": 2, "kind": "png", "tag": 20, "width": 640, "height": 480, "alpha": false, "output": "/out/a\ufffd.png", "output_hex": "2f6f75742f61ff2e706e67", "bytes": 1234, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})"
        "\n");
    swf::PictureRecord duplicate{{3, swf::ImageKind::Jpeg, 21, 1, 1, true, 0, {}},
                                 "",
                                 "/out/first.jpg",
                                 77,
                                 std::string(64, 'b'),
                                 {}};
    EXPECT_EQ(
        swf::pictureLine("s.swf", duplicate),
        R"({"source": "s.swf", "id": 3, "kind": "jpeg", "tag": 21, "width": 1, "height": 1, "alpha": true, "output": null, "bytes": 77, "sha256": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "same_as": "/out/first.jpg"})"
        "\n");
    EXPECT_EQ(
        swf::sourceLine(kOddPath, swf::SourceStamp{99, 1700000000, 123456789}, 2, ""),
        R"({"source": "/in/\"q\" \\ \t\n\r\u0008\u000c\u0001\u001f café 😀 \ufffd \ufffd\ufffd \ufffd\ufffd\ufffd \ufffd\ufffd.swf", "source_hex": "2f696e2f227122205c20090a0d080c011f20636166c3a920f09f988020ff20c0af20eda08020e2822e737766", "size": 99, "mtime": 1700000000, "mtime_nsec": 123456789, "pictures": 2})"
        "\n");
    EXPECT_EQ(swf::sourceLine("s.swf", std::nullopt, 0, "not an SWF file \"x\"\n\xfe"),
              R"({"source": "s.swf", "pictures": 0, "failed": "not an SWF file \"x\"\n\ufffd"})"
              "\n");
}

} // namespace
} // namespace pictavon::test
