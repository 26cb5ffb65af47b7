// Settings store, application title, help text, error reports and the guarded
// procedures that show them.
#include "GuardedProcedure.h"
#include "HelpText.h"
#include "IsolatedEnvironment.h"
#include "RecordingMessages.h"
#include "RuntimeError.h"
#include "UserSettings.h"

#include <QFile>
#include <gtest/gtest.h>

namespace pictavon {
namespace {

using test::RecordingMessages;

// Where the tests expect the store to be: a fixed file name directly under the folder that
// XDG_CONFIG_HOME names.
QString storeFile() {
    return qEnvironmentVariable("XDG_CONFIG_HOME") + "/Brenmoor.conf";
}

class SettingsTest : public testing::Test {
protected:
    // Removing the file first gives each test an empty store, so nothing written by an earlier
    // test can be read back as if it were a default.
    void SetUp() override { QFile::remove(storeFile()); }
    UserSettings settings;
};

// An absent key gives the default, but a key written as empty gives the empty text, not the
// default. A fresh UserSettings sees an earlier write, and that write has created the file.
TEST_F(SettingsTest, AbsentKeysGiveTheDefaultAndEmptyTextStaysEmpty) {
    EXPECT_EQ(settings.read("Extension", "swf"), "swf");
    settings.write("Text1", "");
    EXPECT_EQ(settings.read("Text1", "/home/x/Desktop/"), "");
    settings.write("Extension", "txt");
    EXPECT_EQ(UserSettings().read("Extension", "swf"), "txt") << "a new reader sees the write";
    EXPECT_TRUE(QFile::exists(storeFile()));
}

// The capitalisation of true and false does not matter, and both 1 and -1 read as true. The texts
// 'yes', 'on' and an empty text throw a RuntimeError numbered 13.
TEST_F(SettingsTest, TruthValuesAreReadLeniently) {
    const std::pair<const char*, bool> truths[] = {{"True", true}, {"false", false}, {"TRUE", true},
                                                   {"1", true},    {"0", false},     {"-1", true}};
    for (const auto& [text, value] : truths) {
        EXPECT_EQ(toTruth(text), value) << text;
    }
    for (const char* text : {"yes", "", "on"}) {
        try {
            toTruth(text);
            ADD_FAILURE() << text << " read as a truth value";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number(), 13);
        }
    }
    EXPECT_EQ(fromTruth(true), "True");
    EXPECT_EQ(fromTruth(false), "False");
}

// Reading over a file that is not a valid store must give the default instead of failing, and a
// later write must still take effect.
TEST_F(SettingsTest, ADamagedStoreReadsAsDefaultsAndNeverStopsTheProgram) {
    QFile file(storeFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    static const char garbage[] = "\xff\xfe\x00[Pictavon\n=\x01\x02 Option1 garbage\n\n[\xff";
    // sizeof counts the literal's closing null, hence the minus one. The null byte inside the text
    // is still written, because the length is given explicitly.
    file.write(garbage, sizeof garbage - 1);
    file.close();
    EXPECT_EQ(settings.read("Option1", "1"), "1");
    settings.write("Option1", "False");
    EXPECT_EQ(settings.read("Option1", "1"), "False");
}

// Words are dropped from the end: 'Pictavon Image Extractor' loses one word, the 55- and
// 43-character names both end at 'Old' (37 characters), and a 45-character name with no spaces
// comes back whole.
TEST(ApplicationTitleTest, LongNamesLoseWordsFromTheEnd) {
    const std::pair<QString, QString> cases[] = {
        {"Pictavon", "Pictavon"},
        {"Pictavon Image Extractor", "Pictavon Image"},
        {"Pictavon Image Extractor For Many Old Flash Files Today", // 55 characters
         "Pictavon Image Extractor For Many Old"},                  // 37
        {"Pictavon Image Extractor For Many Old Flash", "Pictavon Image Extractor For Many Old"},
        {QString(45, 'x'), QString(45, 'x')},
    };
    for (const auto& [name, title] : cases) {
        EXPECT_EQ(deriveApplicationTitle(name), title) << name.toStdString();
    }
}

// The text is ten lines joined by CR LF, with none after the last, and the third and sixth lines
// are blank; the trailing spaces are part of the text. ShowHelpMessage must then show it once,
// under the title just set, with no icon.
TEST(HelpTextTest, TenLinesToTheCharacter) {
    const QString text = helpText();
    const QStringList lines = text.split("\r\n");
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], "Software works with SWF files that content images like Jpeg or PNG.");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "You can open SWF files with your favourite web browser ");
    EXPECT_EQ(lines[7], "(by File - Open menue or by just double-click on SWF file in Explorer) ");
    EXPECT_EQ(lines[8], "to see if they actually play like valid SWF files ");
    EXPECT_EQ(lines[9], "or have standard images like Jpeg or PNG.");
    EXPECT_FALSE(text.endsWith("\r\n"));

    RecordingMessages messages;
    SetApplicationTitle("Pictavon");
    ShowHelpMessage(messages);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].title, "Pictavon");
    EXPECT_EQ(messages.shown[0].text, text);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
}

// ' at line N' follows the location, and the location's trailing space separates the two. The long
// form adds the help line with the address, the short form ignores the address, and an empty
// message still leaves the leading CR LF.
TEST(ErrorReportTest, LongAndShortForms) {
    EXPECT_EQ(errorReportText("Type mismatch", "in Tessaldi2021/08/31.Form1.Form_Load ", 122,
                              ReportForm::Long, "help@example.org"),
              "Type mismatch\r\nin Tessaldi2021/08/31.Form1.Form_Load at line 122\r\r"
              "Please email screenshot of this message to help@example.org");
    EXPECT_EQ(errorReportText("Path not found", "in Tessaldi2021/08/31.Form1.PushButton4_Click ",
                              124, ReportForm::Short, "ignored"),
              "Path not found\r\nin Tessaldi2021/08/31.Form1.PushButton4_Click at line 124");
    EXPECT_EQ(errorReportText("", "in X ", 100, ReportForm::Short, ""), "\r\nin X at line 100");
}

// A throwing statement is reported and the next one still runs. A throwing test counts as true, so
// the first branch runs. value gives its fallback of -1, and a std::runtime_error is reported
// through what() just as a RuntimeError is. Each report goes out as a warning titled Application
// Error.
TEST(GuardedProcedureTest, AFailedStatementIsReportedAndTheNextOneRuns) {
    RecordingMessages messages;
    ErrorReporter reporter(messages, "help@example.org");
    GuardedProcedure guard(reporter, "in P ", ReportForm::Short);
    QStringList ran;
    guard(100, [&] { throw RuntimeError(13, "Type mismatch"); });
    guard(102, [&] { ran << "102"; });
    if (guard.test(
            104, [&]() -> bool { throw RuntimeError(5, "Invalid procedure call or argument"); })) {
        guard(106, [&] { ran << "106: the branch of a failed test"; });
    } else {
        guard(108, [&] { ran << "108"; });
    }
    const int value = guard.value<int>(
        110, []() -> int { throw std::runtime_error("boom"); }, -1);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(ran, (QStringList{"102", "106: the branch of a failed test"}));
    ASSERT_EQ(messages.shown.size(), 3);
    EXPECT_EQ(messages.shown[0].title, "Application Error");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(messages.shown[0].text, "Type mismatch\r\nin P at line 100");
    EXPECT_EQ(messages.shown[1].text, "Invalid procedure call or argument\r\nin P at line 104");
    EXPECT_EQ(messages.shown[2].text, "boom\r\nin P at line 110");
}

} // namespace
} // namespace pictavon
