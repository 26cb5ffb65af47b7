// "Start Extracting" over a whole batch, through the engine's real run over a
// job list (the tool run once per file to list it and once per image).
// Usage: batch_bench OUTPUT_FOLDER FILE_OR_FOLDER...
#include "ExtractionRun.h"
#include "ToolCommand.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <cstdio>

using namespace pictavon;

namespace {

class Rows : public JobList {
public:
    QStringList rows;
    void append(const QString& path) override { rows.append(path); }
    bool contains(const QString& path) const override { return rows.contains(path); }
    int count() const override { return int(rows.size()); }
    QString rowText(int row) const override { return rows.value(row - 1); }
    void setRowText(int row, const QString& text) override { rows[row - 1] = text; }
};

class QuietBar : public ProgressDisplay {
public:
    double value() const override { return value_; }
    void setValue(double v) override { value_ = v; }
    QString text() const override { return text_; }
    void setText(const QString& t) override { text_ = t; }

private:
    double value_ = 0;
    QString text_;
};

class QuietPointer : public WindowPointer {
public:
    void showBusy() override {}
    void showDefault() override {}
    bool isBusy() const override { return false; }
};

class CountingMessages : public MessageSink {
public:
    QString last;
    MessageAnswer show(const QString&, const QString& text, MessageIcon, MessageButtons) override {
        last = text;
        return MessageAnswer::Ok;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: batch_bench OUTPUT_FOLDER FILE_OR_FOLDER...\n");
        return 2;
    }
    Rows jobs;
    for (int i = 2; i < argc; ++i) {
        const QString input = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(input).isDir()) {
            QDirIterator files(input, {"*.swf"}, QDir::Files, QDirIterator::Subdirectories);
            QStringList found;
            while (files.hasNext()) {
                found << files.next();
            }
            found.sort();
            jobs.rows << found;
        } else {
            jobs.rows << input;
        }
    }
    QuietBar bar;
    QuietPointer pointer;
    CountingMessages messages;
    ErrorReporter reporter(messages, QString());
    const QString output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);
    ExtractionRun run({jobs,
                       [&] {
                           return Destination{true, false, output};
                       },
                       bar, pointer, messages, reporter,
                       QCoreApplication::applicationDirPath() + "/../pictavon/swfextract",
                       [] { QCoreApplication::processEvents(); }});
    QElapsedTimer timer;
    timer.start();
    run.PushButton2_Click();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const qsizetype written = QDir(output).entryList(QDir::Files).size();
    std::printf("%lld files, %lld images written, run took %.2f s\n",
                static_cast<long long>(jobs.count()), static_cast<long long>(written), seconds);
    return 0;
}
