/*
 * Checks the path string helpers against tables of inputs and expected outputs, plus the folder
 * test on real files and tilde expansion. Each table row is written with '\'. withSeparator
 * rewrites it for '/', apply calls the helper the row names, and expectCase compares the result
 * and, on failure, prints the separator, helper and input. The shared table runs with both
 * separators, while separate tables pin the cases where NormalizePath treats the two separators
 * differently.
 */
#include "PathHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pictavon;

namespace {

enum class Helper { FileName, FolderPath, Normalize };

struct PathCase {
    Helper helper;
    const char* input; // written with '\' as the separator
    const char* expected;
};

// Written with the backslash; each case also runs with '/' swapped in.
const PathCase kBothSeparators[] = {
    {Helper::FileName, R"(C:\dir\file.swf)", "file.swf"},
    {Helper::FileName, "file.swf", "file.swf"},
    {Helper::FileName, R"(C:\dir\)", ""},
    {Helper::FileName, "", ""},
    {Helper::FolderPath, R"(C:\dir\file.swf)", R"(C:\dir\)"},
    {Helper::FolderPath, "file.swf", ""},
    {Helper::FolderPath, R"(C:\)", R"(C:\)"},
    {Helper::FolderPath, "", ""},
    {Helper::Normalize, R"(C:\\dir\\file.swf)", R"(C:\dir\file.swf)"},
    {Helper::Normalize, R"(C:\)", R"(C:\)"},
    {Helper::Normalize, "", ""},
};

// The network-path rule of the backslash.
const PathCase kBackslashOnly[] = {
    {Helper::Normalize, R"(C:\dir\\\file.swf)", R"(C:\dir\\file.swf)"},
    {Helper::Normalize, R"(C:\dir\\\\file.swf)", R"(C:\dir\\file.swf)"},
    {Helper::Normalize, R"(\\server\share\\f.swf)", R"(\\server\share\f.swf)"},
    {Helper::Normalize, R"(\\\\server\share)", R"(\\server\share)"},
    {Helper::Normalize, R"(\share)", R"(\\share)"},
    {Helper::Normalize, R"(\)", R"(\\)"},
};

// With "/" there is no network prefix: every run of separators becomes one.
const PathCase kSlashOnly[] = {
    {Helper::Normalize, "/home//me/a.swf", "/home/me/a.swf"},
    {Helper::Normalize, "//home/me/Desktop/", "/home/me/Desktop/"},
    {Helper::Normalize, "////srv///x//", "/srv/x/"},
    {Helper::Normalize, "/share", "/share"},
    {Helper::Normalize, "/", "/"},
    {Helper::Normalize, "//", "/"},
    {Helper::Normalize, "a\\\\b//c", "a\\\\b/c"},
};

// Only backslashes are replaced, so for '/' every '\' in a row, doubled ones included, turns into
// '/'.
QString withSeparator(const char* text, QChar separator) {
    return QString::fromUtf8(text).replace(QLatin1Char('\\'), separator);
}

// The final return is reached only by a value outside the enum, and it gives an empty result.
QString apply(Helper helper, const QString& input, QChar separator) {
    switch (helper) {
    case Helper::FileName:
        return GetFileName(input, separator);
    case Helper::FolderPath:
        return GetFolderPath(input, separator);
    case Helper::Normalize:
        return NormalizePath(input, separator);
    }
    return {};
}

} // namespace

void expectCase(const PathCase& c, const QString& input, const QString& expected, QChar separator) {
    EXPECT_EQ(apply(c.helper, input, separator), expected)
        << "separator " << separator.toLatin1() << ", helper " << int(c.helper) << ", input \""
        << input.toStdString() << '"';
}

// FileName gives what follows the last separator, or empty text when the path ends in one.
// FolderPath gives what comes before it, with the separator kept. Normalize collapses a doubled
// separator and leaves a drive root unchanged.
TEST(PathHelpers, TableOfCasesHoldsForBothSeparators) {
    for (const QChar separator : {QLatin1Char('\\'), QLatin1Char('/')}) {
        for (const PathCase& c : kBothSeparators) {
            expectCase(c, withSeparator(c.input, separator), withSeparator(c.expected, separator),
                       separator);
        }
    }
}

// With '\', a leading pair is kept as a network prefix, a lone leading separator gains a second,
// and four leading ones become two. Inside the path, a double becomes one while three or four
// become two. With '/', every run becomes one.
TEST(PathHelpers, NormalizeKeepsTheNetworkPrefixOfTheBackslashOnly) {
    for (const PathCase& c : kBackslashOnly) {
        expectCase(c, c.input, c.expected, '\\');
    }
    for (const PathCase& c : kSlashOnly) {
        expectCase(c, c.input, c.expected, '/');
    }
}

// Only the given separator counts, and the other slash stays part of a name: with '/', 'dir\a.swf'
// is a single name.
TEST(PathHelpers, TheOtherSlashIsAnOrdinaryCharacter) {
    EXPECT_EQ(GetFileName("C:/dir\\a.swf", '\\'), "a.swf");
    EXPECT_EQ(GetFileName("C:/dir\\a.swf", '/'), "dir\\a.swf");
    EXPECT_EQ(NormalizePath("a//b\\\\c", '\\'), "a//b\\c");
}

// Without a separator argument the helpers use QDir::separator(), so paths built from it hold on
// each platform.
TEST(PathHelpers, DefaultSeparatorIsThePlatforms) {
    const QString sep = QDir::separator();
    EXPECT_EQ(GetFileName("x" + sep + "y.swf"), "y.swf");
    EXPECT_EQ(GetFolderPath("x" + sep + "y.swf"), "x" + sep);
}

// A path with a trailing separator still counts as a folder; a file, a missing path and an empty
// string do not.
TEST(PathHelpers, IsFolderTellsFoldersFromEverythingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("clip.swf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    EXPECT_TRUE(IsFolder(dir.path()));
    EXPECT_TRUE(IsFolder(dir.path() + QDir::separator()));
    EXPECT_FALSE(IsFolder(file.fileName()));
    EXPECT_FALSE(IsFolder(dir.filePath("missing")));
    EXPECT_FALSE(IsFolder(QString()));
}

// A leading "~" alone or before the separator is the home folder, as file
// dialogs and shells take it; nothing else is touched.
TEST(PathHelpers, ExpandHomeFolderTakesATildeAsTheHomeFolder) {
    // The expectations are built from QDir::homePath, the same home folder the helper is expected
    // to use.
    const QString home = QDir::homePath();
    const struct {
        QString typed;
        QString meant;
    } cases[] = {
        {"~", home},
        {"~/", home + "/"},
        {"~/pictures/out", home + "/pictures/out"},
        {"~someone/x", "~someone/x"},
        {"/data/~/x", "/data/~/x"},
        {"x~", "x~"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expandHomeFolder(c.typed), c.meant) << c.typed.toStdString();
    }
}
