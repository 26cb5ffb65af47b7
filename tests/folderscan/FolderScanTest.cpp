// The recursive folder scan and the files it gives: which folders are walked,
// in which order, and which files of them are added.
#include "FolderScan.h"
#include "AddAllFiles.h"
#include "EngineFakes.h"
#include "FileSearch.h"
#include "NaturalOrder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavon {
namespace {

using test::RecordingMessages;
using test::Rows;

// Builds a small folder tree in a temporary folder and checks the breadth-first walk of
// GetSubDirectories2016, AddFilesOfFolders, ListFiles, natural ordering and the Add All texts.
// SetUp's tree mixes plain, hidden, non-ASCII and unsafe folder names with a symbolic link from
// one/loop back to the root. Its files differ by case, by extension, or by a leading ~ or dot.
// touch writes one byte so each file exists with content. The scan's second argument chooses
// whether it goes below the first level. It calls its callback during the walk, at least once per
// folder kept, and the tests use that callback to count or to change the tree mid-scan.
void touch(const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

// Sub-folders as the file system lists them (unsorted).
QStringList subFolders(const QString& folder) {
    // Hidden is included so .cache counts. The listing is unsorted so the test sorts the names
    // itself.
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
}

class FolderScanTest : public testing::Test {
protected:
    QTemporaryDir tree;
    QString root;

    // R: a.swf ~temp.swf notes.txt .hidden.swf B.SWF, and the folders
    // one/ (b.swf, deep/ c.swf, loop -> R), two/ (d.swf), café/ (e.swf),
    // what?/ (f.swf), bad<TAB>name/ (g.swf), .cache/ (h.swf)
    void SetUp() override {
        root = tree.filePath("R");
        for (const char* folder :
             {"R/one/deep", "R/two", "R/café", "R/what?", "R/bad\tname", "R/.cache"}) {
            ASSERT_TRUE(QDir().mkpath(tree.filePath(QString::fromUtf8(folder))));
        }
        for (const char* file :
             {"R/a.swf", "R/~temp.swf", "R/notes.txt", "R/.hidden.swf", "R/B.SWF", "R/one/b.swf",
              "R/one/deep/c.swf", "R/two/d.swf", "R/café/e.swf", "R/what?/f.swf",
              "R/bad\tname/g.swf", "R/.cache/h.swf"}) {
            touch(tree.filePath(QString::fromUtf8(file)));
        }
        // The expectation has no loop entry, so following the link back does not add the root's
        // folders again.
        ASSERT_TRUE(QFile::link(root, root + "/one/loop"));
    }
};

// Expected order: the root, then its safe sub-folders in natural order, then one/deep/ as the only
// deeper folder. what? and bad<TAB>name are skipped, while .cache and café are kept. Every entry
// ends with a slash.
TEST_F(FolderScanTest, IsBreadthFirstVisitsEachFolderOnceAndSkipsUnsafeNames) {
    RecordingMessages messages;
    ErrorReporter reporter(messages, "help@example.org");
    int pumped = 0;
    GetSubDirectories2016 scan(reporter, [&] {
        ++pumped;
        return false;
    });
    FolderList folders{root + "/"};
    scan(folders, true);

    QStringList names = subFolders(root);
    sortNaturally(names);
    QStringList firstLevel;
    for (const QString& name : names) {
        if (name != "what?" && name != "bad\tname") {
            firstLevel << root + "/" + name + "/";
        }
    }
    const QStringList expected =
        QStringList{root + "/"} + firstLevel + QStringList{root + "/one/deep/"};
    EXPECT_EQ(folders, expected);
    // The callback runs at least once for each folder kept.
    EXPECT_GE(pumped, folders.size());
    EXPECT_TRUE(messages.shown.isEmpty());

    FolderList oneLevel{root + "/"};
    // With false the walk stops at the first level, so one/deep/ is absent.
    scan(oneLevel, false);
    EXPECT_EQ(oneLevel, QStringList{root + "/"} + firstLevel);
}

// gone is removed on the first callback, and locked has mode 0. Both leave the list silently, with
// no message shown.
TEST_F(FolderScanTest, FoldersThatCannotBeListedLeaveTheList) {
    QTemporaryDir scratch;
    QDir().mkpath(scratch.filePath("S/gone/below"));
    QDir().mkpath(scratch.filePath("S/kept"));
    QDir().mkpath(scratch.filePath("S/locked/inner"));
    ::chmod(QFile::encodeName(scratch.filePath("S/locked")).constData(), 0);
    RecordingMessages messages;
    ErrorReporter reporter(messages, "");
    // The folder "gone" vanishes while the scan is under way.
    GetSubDirectories2016 scan(reporter, [&] {
        QDir(scratch.filePath("S/gone")).removeRecursively();
        return false;
    });
    FolderList folders{scratch.filePath("S") + "/"};
    scan(folders, true);
    ::chmod(QFile::encodeName(scratch.filePath("S/locked")).constData(), 0700);
    EXPECT_FALSE(folders.contains(scratch.filePath("S/gone/")));
    EXPECT_TRUE(folders.contains(scratch.filePath("S/kept/")));
    if (::geteuid() != 0) { // root may list any folder
        EXPECT_FALSE(folders.contains(scratch.filePath("S/locked/")));
    }
    EXPECT_TRUE(messages.shown.isEmpty());
}

// Tab and U+0092 are control characters, and ? is also unsafe. Accents, a dash, curly quotes and
// CJK text are not.
TEST(FolderNames, UnsafeNamesHoldControlCharactersOrQuestionMarks) {
    EXPECT_TRUE(HasUnsafeCharacters("a?b"));
    EXPECT_TRUE(HasUnsafeCharacters(QString("a") + QChar(9) + "b"));
    EXPECT_TRUE(HasUnsafeCharacters(QString("a") + QChar(0x92)));
    EXPECT_FALSE(HasUnsafeCharacters("café"));
    EXPECT_FALSE(HasUnsafeCharacters("日本 – ’quoted’"));
}

// Only the two folders given are read, so deep is left out. The listing drops ~temp.swf and
// .hidden.swf but keeps notes.txt. B.SWF falls between a.swf and notes.txt because case is
// ignored.
TEST_F(FolderScanTest, FilesOfTheFoldersAreAddedWithTheirRules) {
    Rows rows;
    AddFilesOfFolders({root + "/", root + "/one/"}, "*.*", rows);
    QStringList names;
    for (const QString& row : rows.rows) {
        EXPECT_TRUE(row.startsWith(root + "/")) << row.toStdString(); // single separators
        EXPECT_FALSE(row.contains("//")) << row.toStdString();
        names << row.mid(root.size());
    }
    EXPECT_EQ(names, (QStringList{"/a.swf", "/B.SWF", "/notes.txt", "/one/b.swf"}));

    Rows swfs;
    AddFilesOfFolders({root + "/"}, "*.swf", swfs);
    // *.swf matches B.SWF regardless of case and still leaves out ~temp.swf and .hidden.swf.
    EXPECT_EQ(swfs.rows.size(), 2); // a.swf and B.SWF, whatever the case
}

// Within a folder, files come in the order a file manager shows them.
TEST(FolderFiles, ComeInNaturalOrder) {
    // Case is ignored (a before B), digit runs compare as numbers (9 before 10), and level10 comes
    // before level010.
    const QStringList natural = {"a.swf",      "B.swf",       "level1.swf",   "Level2.swf",
                                 "level9.swf", "level10.swf", "level010.swf", "z.swf"};
    for (qsizetype i = 0; i + 1 < natural.size(); ++i) {
        EXPECT_TRUE(naturalLess(natural[i], natural[i + 1])) << natural[i].toStdString();
        EXPECT_FALSE(naturalLess(natural[i + 1], natural[i])) << natural[i].toStdString();
    }
    // Names differing only in case still get a strict order: exactly one of the two comparisons is
    // true.
    EXPECT_NE(naturalLess("A.swf", "a.swf"), naturalLess("a.swf", "A.swf"));

    QTemporaryDir scratch;
    const QString folder = scratch.filePath("F");
    // The sub folder must not show up among the files.
    QDir().mkpath(folder + "/sub");
    for (const QString& name : natural) {
        touch(folder + "/" + name);
    }
    QStringList expected;
    for (const QString& name : natural) {
        expected << folder + "/" + name;
    }
    Rows added;
    AddFilesOfFolders({folder + "/"}, "*.swf", added);
    EXPECT_EQ(added.rows, expected);
    // ListFiles gives bare names in the same order, where AddFilesOfFolders gives full paths.
    EXPECT_EQ(ListFiles(folder, "*.*"), natural);
}

// "Add All" takes "*.swf" and ".swf" as swf, and says when a tree gave nothing.
TEST(AddAllTexts, TheExtensionAsMeantAndNothingFound) {
    // A leading "*." or "." is stripped, "*" stays as it is, and "*" drops the extension from the
    // not-found text.
    EXPECT_EQ(typedExtension("*.swf"), "swf");
    EXPECT_EQ(typedExtension(".swf"), "swf");
    EXPECT_EQ(typedExtension("*"), "*");
    EXPECT_EQ(noFilesFoundText("*", "/x"), "No files were found in /x or the folders below it.");
    EXPECT_EQ(noFilesFoundText("fla", "/x"),
              "No .fla files were found in /x or the folders below it.");
}

} // namespace
} // namespace pictavon
