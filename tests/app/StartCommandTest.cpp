// The program's command line: pictavon [FILE|FOLDER]..., --help, --version.
#include "StartCommand.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pictavon {
namespace {

using Action = StartCommand::Action;

// Each test runs inside a fresh temporary folder, made the current folder, that holds a folder
// named clips and empty files a.swf and -dash.swf, so relative arguments resolve against it.
class StartCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("clips")));
        for (const char* name : {"a.swf", "-dash.swf"}) {
            QFile file(folder_.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // The old current folder is kept so that TearDown can return to it before the temporary
        // folder is deleted.
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder_.path()));
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    QString absolute(const QString& name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
    QString previous_;
};

// The relative, absolute and './' forms of one file all become the same absolute path and are each
// kept, in argument order. After '--', a name starting with a dash is taken as a path.
TEST_F(StartCommandLine, FilesAndFoldersAreTakenInOrderAndMadeAbsolute) {
    const StartCommand command =
        parseStartCommand({"pictavon", "clips", absolute("a.swf"), "./a.swf", "--", "-dash.swf"});
    EXPECT_EQ(command.action, Action::Run);
    EXPECT_EQ(command.paths, QStringList({absolute("clips"), absolute("a.swf"), absolute("a.swf"),
                                          absolute("-dash.swf")}));
    EXPECT_TRUE(command.missing.isEmpty());
}

// Names of nothing, an empty argument among them, go to missing exactly as typed, while the
// existing names still reach paths.
TEST_F(StartCommandLine, NamesOfNothingAreSetApartNotAdded) {
    const StartCommand command = parseStartCommand({"pictavon", "gone.swf", "a.swf", ""});
    EXPECT_EQ(command.action, Action::Run);
    EXPECT_EQ(command.paths, QStringList({absolute("a.swf")}));
    EXPECT_EQ(command.missing, QStringList({"gone.swf", ""}));
}

TEST_F(StartCommandLine, NoArgumentsStartAnEmptyList) {
    const StartCommand command = parseStartCommand({"pictavon"});
    EXPECT_EQ(command.action, Action::Run);
    EXPECT_TRUE(command.paths.isEmpty());
}

// Help or version is asked for wherever its option stands among the paths. An unknown option gives
// Error with a message, and none of these cases keeps any paths.
TEST_F(StartCommandLine, OptionsAskForHelpVersionOrAnError) {
    const struct {
        QStringList arguments;
        Action action;
    } cases[] = {
        {{"pictavon", "--help"}, Action::Help},
        {{"pictavon", "-h", "a.swf"}, Action::Help},
        {{"pictavon", "--version"}, Action::Version},
        {{"pictavon", "a.swf", "-v"}, Action::Version},
        {{"pictavon", "--bogus", "a.swf"}, Action::Error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const StartCommand command = parseStartCommand(c.arguments);
        EXPECT_EQ(command.action, c.action);
        EXPECT_TRUE(command.paths.isEmpty());
        EXPECT_EQ(command.error.isEmpty(), c.action != Action::Error);
    }
}

} // namespace
} // namespace pictavon
