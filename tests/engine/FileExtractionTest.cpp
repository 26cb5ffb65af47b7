// One source file through the real tool: listed, every image written under its
// output name, and whether it yielded images.
#include "FileExtraction.h"
#include "SwfWriter.h"
#include "ToolRunner.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pictavon {
namespace {

using namespace swfwriter;

// Runs FileExtraction on single generated SWF files with the real swfextract tool, then checks
// which image files appear, their names and sizes, and the boolean that run returns for whether
// anything was extracted. makeSwf writes one JPEG image with id 1 and two lossless images with ids
// 4 and 12. A good run therefore writes three files named base_id.jpg or base_id.png. filesIn
// lists a folder's files by name and drops the .swf sources.
class FileExtractionTest : public testing::Test {
protected:
    QTemporaryDir dir;
    FileExtraction extraction{test::programFolder() + "/swfextract", nullptr, 1, {}};

    QString makeSwf(const QString& name) {
        SwfBuilder b;
        b.tag(21, defineBitsJpeg2(1, encodeJpeg(gradientPicture(8, 6, 1))));
        b.tag(36, defineBitsLossless2(4, 5, gradientPicture(5, 3, 2)));
        b.tag(20, defineBitsLossless(12, 3, palettePicture(4, 4, 3))).end();
        const QString path = dir.filePath(name);
        // encodeName turns the path into the file system's encoding, which matters because the
        // non-ASCII and newline names in the hostile-names test come through here.
        writeFile(QFile::encodeName(path).toStdString(), b.build(Compression::Zlib));
        return path;
    }

    QStringList filesIn(const QString& folder) const {
        QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
        names.removeIf([](const QString& n) { return n.endsWith(".swf"); });
        return names;
    }
};

TEST_F(FileExtractionTest, WritesEveryListedImageBesideTheSource) {
    const QString source = makeSwf("clip.swf");
    EXPECT_TRUE(extraction.run(source, {false, true, ""}));
    // Names sort as text, so id 12 comes before id 4.
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"clip_1.jpg", "clip_12.png", "clip_4.png"}));
    // The sizes match the pictures built: 5x3 for the lossless image, 8x6 for the JPEG.
    EXPECT_EQ(QImage(dir.filePath("clip_4.png")).size(), QSize(5, 3));
    EXPECT_EQ(QImage(dir.filePath("clip_1.jpg")).size(), QSize(8, 6));
}

TEST_F(FileExtractionTest, WritesIntoTheChosenFolder) {
    // Only the last dot ends the base, so game.v2 stays whole in the output names.
    const QString source = makeSwf("game.v2.swf");
    QDir(dir.path()).mkdir("out");
    EXPECT_TRUE(extraction.run(source, {true, false, dir.filePath("out") + "/"}));
    EXPECT_EQ(filesIn(dir.filePath("out")),
              (QStringList{"game.v2_1.jpg", "game.v2_12.png", "game.v2_4.png"}));
}

// The names carry quotes, command substitution, semicolons, a leading dash, a newline, non-ASCII
// text and a "JPEGs: ID(s) 9" fragment. Each name must still produce all three images, and no
// pwned file may appear in the scratch folder or the working folder.
TEST_F(FileExtractionTest, HostileNamesAreOneArgumentAndNothingRuns) {
    const QStringList names = {
        "quote\"s'.swf", "$(touch pwned).swf", "semi;touch pwned;.swf", "-rf.swf",
        "new\nline.swf", "Ünïcødé 日本.swf",   "back`touch pwned`.swf", "x JPEGs: ID(s) 9.swf",
    };
    for (const QString& name : names) {
        const QString source = makeSwf(name);
        EXPECT_TRUE(extraction.run(source, {false, true, ""})) << name.toStdString();
        const QString base = name.left(name.lastIndexOf('.'));
        for (const QString& image : {base + "_1.jpg", base + "_4.png", base + "_12.png"}) {
            EXPECT_TRUE(QFile::exists(dir.filePath(image))) << image.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
    EXPECT_FALSE(QFile::exists("pwned"));
}

TEST_F(FileExtractionTest, FilesThatYieldNothing) {
    SwfBuilder b;
    b.tag(9, Bytes{1, 2, 3}).end();
    const QString empty = dir.filePath("empty.swf");
    writeFile(empty.toStdString(), b.build(Compression::None));
    EXPECT_FALSE(extraction.run(empty, {false, true, ""}));

    const QString notSwf = dir.filePath("notes.txt");
    writeFile(notSwf.toStdString(), Bytes{'h', 'i'});
    EXPECT_FALSE(extraction.run(notSwf, {false, true, ""}));

    FileExtraction missingTool{dir.filePath("no-such-tool"), nullptr, 1, {}};
    EXPECT_FALSE(missingTool.run(makeSwf("clip.swf"), {false, true, ""}));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"notes.txt"});
}

} // namespace
} // namespace pictavon
