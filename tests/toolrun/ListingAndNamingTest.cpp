// The tool's command lines, the reading of its listing and the naming of outputs.
#include "ImageListing.h"
#include "OutputNaming.h"
#include "ToolCommand.h"

#include <QDir>
#include <gtest/gtest.h>

namespace pictavon {
namespace {

// Builds expected entries with the id kept as text, so each case checks the id exactly as read,
// including any tab, CR or other text left inside it.
ListedImage jpeg(const char* id) {
    return {ImageKind::Jpeg, id};
}
ListedImage png(const char* id) {
    return {ImageKind::Png, id};
}

// Cases below show that yieldedImages is true whenever a marker is found, even with no ids after
// it ("marker followed by nothing"). Text with no exact marker yields nothing, whatever it says;
// this includes failure text, lower case and two blanks after the colon.
TEST(ImageListingTest, ReadsIdsUnderEachMarker) {
    struct Case {
        const char* name;
        const char* listing;
        // Whether a marker was seen; this is kept apart from the list, which can be empty while
        // this is true.
        bool yielded;
        QList<ListedImage> images;
    } cases[] = {
        {"blank listing", "   ", false, {}},
        {"empty text", "", false, {}},
        {"no marker", "Images in a.swf:\r\n", false, {}},
        {"failure text",
         "Failed to create process, check the path of the command line.",
         false,
         {}},
        {"both kinds",
         "Images in a.swf:\r\n [-j] 2 JPEGs: ID(s) 1, 4\r\n [-p] 1 PNG: ID(s) 9\r\n",
         true,
         {jpeg("1"), jpeg("4"), png("9")}},
        {"ids trimmed of blanks",
         " [-j] 2 JPEGs: ID(s)  1 ,  2 \r\n",
         true,
         {jpeg("1"), jpeg("2")}},
        {"marker followed by nothing", " [-j] 0 JPEGs: ID(s)\r\n", true, {}},
        {"empty pieces skipped", " [-p] PNGs: ID(s) 3,, ,4,\r\n", true, {png("3"), png("4")}},
        {"first marker in table order only",
         "JPEG: ID(s) 5 PNGs: ID(s) 6\r\n",
         true,
         {jpeg("5 PNGs: ID(s) 6")}},
        {"PNG marker before JPEG marker on a line",
         "PNG: ID(s) 7 JPEGs: ID(s) 8\r\n",
         true,
         {jpeg("8")}},
        {"wrong case is no marker", " [-j] 1 jpeg: id(s) 1\r\n", false, {}},
        {"two blanks after the colon is no marker", " [-j] 1 JPEG:  ID(s) 1\r\n", false, {}},
        {"lone LF ends a line",
         " [-j] 1 JPEG: ID(s) 1\n [-p] 1 PNG: ID(s) 2\n",
         true,
         {jpeg("1"), png("2")}},
        {"lone CR does not end a line",
         " [-j] 1 JPEG: ID(s) 1\r [-p] 1 PNG: ID(s) 2\r\n",
         true,
         {jpeg("1\r [-p] 1 PNG: ID(s) 2")}},
        {"tabs are not blanks", " [-j] 1 JPEG: ID(s) 1\t\r\n", true, {jpeg("1\t")}},
        {"same id under both kinds",
         "JPEG: ID(s) 3\r\nPNG: ID(s) 3\r\n",
         true,
         {jpeg("3"), png("3")}},
    };
    // When both markers share a line, only the JPEG one counts, and its ids run to the line's end.
    // "JPEG: ID(s) 5 PNGs: ID(s) 6" gives one JPEG id, "5 PNGs: ID(s) 6". "PNG: ID(s) 7 JPEGs:
    // ID(s) 8" gives only JPEG 8. Only LF ends a line, and trimming removes spaces but not tabs.
    for (const Case& c : cases) {
        const ImageListing result = readImageListing(QString::fromUtf8(c.listing));
        EXPECT_EQ(result.yieldedImages, c.yielded) << c.name;
        EXPECT_EQ(result.images, c.images) << c.name;
    }
}

// Only the final path part is used, and it is cut at its last dot. "clip.v2.swf" gives "clip.v2",
// ".swf" gives an empty name, and "game.SWF" loses its extension too. A dot in a folder name such
// as "a.b" is never taken for an extension.
TEST(OutputNamingTest, BaseNameDropsTheLastExtensionOnly) {
    const QString sep = QDir::separator();
    const std::pair<QString, QString> cases[] = {
        {"clip.swf", "clip"},
        {"clip.v2.swf", "clip.v2"},
        {"clip.", "clip"},
        {".swf", ""},
        {"clip", "clip"},
        {sep + "a.b" + sep + "clip", "clip"},
        {sep + "x" + sep + "game.SWF", "game"},
    };
    for (const auto& [source, base] : cases) {
        EXPECT_EQ(BaseName(source), base) << source.toStdString();
    }
}

// With the first flag clear and the second set, the source's own folder is used and the given
// folder is ignored. In every other case shown, the given folder is used. Doubled separators are
// collapsed, one trailing separator is added, and a relative folder stays relative.
TEST(OutputNamingTest, OutputFolderFollowsTheDestination) {
    const QString s = QDir::separator();
    const QString source = s + "media" + s + "clip.swf";
    struct Case {
        Destination destination;
        QString expected;
    } cases[] = {
        {{true, false, s + "out"}, s + "out" + s},
        {{true, false, s + s + "out" + s}, s + "out" + s},
        {{false, true, s + "ignored"}, s + "media" + s},
        {{false, false, s + "out"}, s + "out" + s}, // neither option: the chosen folder
        {{true, false, "rel" + s + s + "dir"}, "rel" + s + "dir" + s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputFolder(c.destination, source), c.expected)
            << c.destination.folder.toStdString();
    }
    // The output name is the folder with its trailing separator, then base, "_", id and an
    // extension chosen by kind: "png" or "jpg".
    EXPECT_EQ(outputName(s + "out" + s, "clip", "7", ImageKind::Png), s + "out" + s + "clip_7.png");
    EXPECT_EQ(outputName(s + "out" + s, "clip", "2", ImageKind::Jpeg),
              s + "out" + s + "clip_2.jpg");
}

// Commands are a program plus separate arguments, so "/m/a b.swf" stays one argument. A listing
// passes only the file. An extraction passes the kind flag, id, source, "-o" and output, in that
// order.
TEST(ToolCommandTest, CommandsAreArgumentLists) {
    const ToolCommand listing = ListingCommand("/p/swfextract", "/m/a b.swf");
    EXPECT_EQ(listing.program, "/p/swfextract");
    EXPECT_EQ(listing.arguments, QStringList{"/m/a b.swf"});

    const ToolCommand jpegCommand =
        ExtractionCommand("/p/swfextract", ImageKind::Jpeg, "4", "/m/a.swf", "/o/a_4.jpg");
    EXPECT_EQ(jpegCommand.arguments, (QStringList{"-j", "4", "/m/a.swf", "-o", "/o/a_4.jpg"}));

    const ToolCommand pngCommand =
        ExtractionCommand("/p/swfextract", ImageKind::Png, "9", "/m/a.swf", "/o/a_9.png");
    EXPECT_EQ(pngCommand.arguments.first(), "-p");
}

} // namespace
} // namespace pictavon
