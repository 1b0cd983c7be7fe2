#pragma once

#include "automation/runtime_error.h"

#include <exception>
#include <new>
#include <string>
#include <utility>

namespace qph {

// Where an armed trap hands a failure: the library's ReportError.
class ErrorSink {
public:
    virtual ~ErrorSink() = default;
    // Never throws: a failure inside reporting is the sink's own business.
    virtual void ReportError(double Nummer, const std::string &Beschreibung, const std::string &Quelle,
                             const std::string &ProzedurName) noexcept = 0;
};

// Any exception of a statement as the run-time error the trap reports.
ErrorInfo currentErrorInfo(std::exception_ptr failure);

// The error trap of one procedure. A procedure states its mode and report name once at its
// top and then runs its statements through the trap, one lambda per statement:
//   armed          a failure is reported under the report name, cleared, and the next statement runs;
//   naming-only    statements run untrapped, so a failure ends the procedure and becomes a failure
//                  of the calling statement;
//   continue silently  a failing statement is skipped without a report.
// What a failing statement had not yet done stays undone: an assignment whose right side fails
// leaves its target as it was, because the lambda never reached the assignment.
class Trap {
public:
    enum class Mode { Armed, NamingOnly, Silent };

    Trap(ErrorSink &sink, std::string reportName, Mode mode)
        : sink_(sink), name_(std::move(reportName)), mode_(mode) {}

    void setMode(Mode mode) { mode_ = mode; }
    Mode mode() const { return mode_; }
    const std::string &reportName() const { return name_; }

    // Runs one statement.
    template <class Statement>
    void operator()(Statement &&statement)
    {
        if (mode_ == Mode::NamingOnly) {
            statement();
            return;
        }
        try {
            statement();
        } catch (...) {
            // The armed trap: report, clear, and go on with the next statement.
            handle(std::current_exception());
        }
    }

    // Evaluates the condition of a conditional. A condition whose evaluation fails counts as
    // met, so that its then-part runs: execution resumes at the then-part's first statement.
    template <class Condition>
    bool test(Condition &&condition)
    {
        if (mode_ == Mode::NamingOnly)
            return static_cast<bool>(condition());
        try {
            return static_cast<bool>(condition());
        } catch (...) {
            // Reported like a failing statement; the condition then counts as met.
            handle(std::current_exception());
            return true;
        }
    }

private:
    void handle(std::exception_ptr failure) noexcept;

    ErrorSink &sink_;
    std::string name_;
    Mode mode_;
};

// Runs a procedure that the host entered directly. Whatever escapes it (a naming-only body's
// failure) is reported under the procedure's own report name and never reaches the host.
template <class Body>
void hostEntry(ErrorSink &sink, const std::string &reportName, Body &&body) noexcept
{
    try {
        body();
    } catch (...) {
        // Whatever it is, the host must not see it; ReportError itself never propagates.
        ErrorInfo info = currentErrorInfo(std::current_exception());
        sink.ReportError(static_cast<double>(info.number), info.description, info.source, reportName);
    }
}

} // namespace qph
