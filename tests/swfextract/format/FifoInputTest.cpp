// A FIFO named as the file to read: every mode refuses it at once, never
// waiting for a writer that may never come.
#include "SwfFixture.h"

#include <QProcess>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavon::test {
namespace {

struct FifoCase {
    const char* name;
    QStringList arguments; // FIFO and OUT stand for the FIFO and an output path
    QStringList environment;
};

class FifoInput : public SwfFixture {
protected:
    QString fifo;
    void SetUp() override {
        fifo = path("pipe.swf");
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }

    // Runs the tool; `hung` says whether it had to be released by a writer.
    ToolRun run(const QStringList& arguments, const QStringList& environment, bool& hung) {
        QProcess tool;
        QProcessEnvironment settings = QProcessEnvironment::systemEnvironment();
        for (const QString& setting : environment) {
            settings.insert(setting.section('=', 0, 0), setting.section('=', 1));
        }
        tool.setProcessEnvironment(settings);
        tool.start(programFolder() + "/swfextract", arguments);
        // Only a guard against hanging the test run: a tool that waits is
        // released by opening the FIFO's other end, and counted as hung.
        hung = !tool.waitForFinished(20000);
        if (hung) {
            const int writer =
                ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ::close(writer);
            }
            if (!tool.waitForFinished(20000)) {
                tool.kill();
                tool.waitForFinished();
            }
        }
        ToolRun result;
        result.exitCode = tool.exitCode();
        result.err = tool.readAllStandardError();
        return result;
    }
};

TEST_F(FifoInput, EveryModeRefusesItAtOnceWithExit1) {
    ASSERT_TRUE(QDir().mkpath(path("run")));
    ASSERT_TRUE(
        QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QList<FifoCase> cases = {
        {"listing", {"FIFO"}, {}},
        {"json", {"--json", "FIFO"}, {}},
        {"json nested", {"--json", "--nested", "FIFO"}, {}},
        {"one JPEG", {"-j", "1", "FIFO", "-o", "OUT"}, {}},
        {"one PNG", {"-p", "1", "FIFO", "-o", "OUT"}, {}},
        {"one PNG, run folder", {"-p", "1", "FIFO", "-o", "OUT"}, {"SWFEXTRACT_RUN_DIR=RUN"}},
        {"all", {"-a", "FIFO", "-o", "OUT"}, {}},
        {"all nested", {"-a", "--nested", "FIFO", "-o", "OUT"}, {}},
        {"thumbnail", {"--thumbnail", "48", "FIFO", "OUT"}, {}},
    };
    for (const FifoCase& c : cases) {
        QStringList arguments = c.arguments;
        arguments.replaceInStrings("FIFO", fifo).replaceInStrings("OUT", path("out"));
        QStringList environment = c.environment;
        environment.replaceInStrings("RUN", path("run"));
        bool hung = false;
        const ToolRun result = run(arguments, environment, hung);
        EXPECT_FALSE(hung) << c.name;
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_TRUE(result.err.contains("not a regular file"))
            << c.name << ": " << result.err.toStdString();
    }
}

} // namespace
} // namespace pictavon::test
