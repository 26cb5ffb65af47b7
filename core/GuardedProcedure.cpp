/*
 * Runs numbered statements under a catch-all, classifies whatever was thrown, and hands the
 * description with procedure text and number to ErrorReporter, which shows it through its
 * MessageSink; the caller then continues.
 */
#include "GuardedProcedure.h"

#include "RuntimeError.h"

namespace pictavon {

QString errorReportText(const QString& description, const QString& procedureText, int number,
                        ReportForm form, const QString& supportAddress) {
    // The procedure text is joined straight to "at line ", so it must carry its own trailing
    // blank.
    QString text = description + QStringLiteral("\r\n") + procedureText +
                   QStringLiteral("at line ") + QString::number(number);
    if (form == ReportForm::Long) {
        text += QStringLiteral("\r\rPlease email screenshot of this message to ") + supportAddress;
    }
    return text;
}

void ErrorReporter::report(const QString& procedureText, ReportForm form, int number,
                           const QString& description) {
    sink_.show(QStringLiteral("Application Error"),
               errorReportText(description, procedureText, number, form, supportAddress_),
               MessageIcon::Warning, MessageButtons::Ok);
}

bool GuardedProcedure::operator()(int number, const std::function<void()>& statement) {
    try {
        statement();
        return true;
    } catch (...) {
        reportCurrent(number);
        return false;
    }
}

bool GuardedProcedure::test(int number, const std::function<bool()>& condition) {
    // Starts true, so a condition that throws leaves the test passing.
    bool holds = true;
    (*this)(number, [&] { holds = condition(); });
    return holds;
}

void GuardedProcedure::reportCurrent(int number) {
    QString description;
    try {
        // Rethrowing the active exception lets the handlers below pick its kind; called with none
        // active, this would terminate the program.
        throw;
    } catch (const RuntimeError& error) {
        description = error.description();
    } catch (const std::exception& error) {
        description = QString::fromLocal8Bit(error.what());
    } catch (...) {
        description = QStringLiteral("Unexpected failure");
    }
    reporter_.report(procedureText_, form_, number, description);
}

} // namespace pictavon
