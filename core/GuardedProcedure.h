#pragma once

#include "Messages.h"

#include <QString>
#include <exception>
#include <functional>

namespace pictavon {

// Long reports end with a request to send a screenshot to the support address.
enum class ReportForm { Long, Short };

// The error report's text: the description, CR LF, the procedure text,
// "at line " and the statement number; the long form adds CR CR and
// "Please email screenshot of this message to " with the support address.
QString errorReportText(const QString& description, const QString& procedureText, int number,
                        ReportForm form, const QString& supportAddress);

// Shows error reports titled "Application Error" with a warning icon and OK.
class ErrorReporter {
public:
    ErrorReporter(MessageSink& sink, QString supportAddress)
        : sink_(sink), supportAddress_(std::move(supportAddress)) {}
    void report(const QString& procedureText, ReportForm form, int number,
                const QString& description);
    MessageSink& sink() const { return sink_; }
    const QString& supportAddress() const { return supportAddress_; }

private:
    MessageSink& sink_;
    QString supportAddress_;
};

// Runs the numbered statements of one guarded procedure. A statement that fails
// is reported with the procedure text and its number; the procedure then goes on
// with the next statement. A conditional's test that fails counts as passed, so
// that its branch runs next.
//
//     GuardedProcedure guard(reporter, "in ...PushButton3_Click ", ReportForm::Long);
//     if (guard.test(100, [&] { return isBusy(); })) return;
//     guard(102, [&] { list.clear(); });
class GuardedProcedure {
public:
    GuardedProcedure(ErrorReporter& reporter, QString procedureText, ReportForm form)
        : reporter_(reporter), procedureText_(std::move(procedureText)), form_(form) {}

    // A plain statement. Returns false when it failed.
    bool operator()(int number, const std::function<void()>& statement);

    // The test of a conditional; a failed test counts as true.
    bool test(int number, const std::function<bool()>& condition);

    // A statement that yields a value; `fallback` when it failed.
    template <typename T> T value(int number, const std::function<T()>& statement, T fallback) {
        T result = std::move(fallback);
        (*this)(number, [&] { result = statement(); });
        return result;
    }

private:
    void reportCurrent(int number);

    ErrorReporter& reporter_;
    QString procedureText_;
    ReportForm form_;
};

} // namespace pictavon
