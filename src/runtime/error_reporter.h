#pragma once

#include "automation/automation_object.h"
#include "runtime/files/append_log.h"
#include "runtime/audit/system_log.h"

#include <memory>
#include <string>

namespace qph::runtime {

// Where reports end up: the run folder's report log and standard error, one line each with its
// time. Without a path, standard error alone.
class ReportLog {
public:
    explicit ReportLog(std::string path, bool toStandardError = true)
        : file_(std::move(path)), toStandardError_(toStandardError) {}
    // The log `name` of a folder held open (runtime/files/append_log.h).
    ReportLog(safe_open::Folder folder, const std::string &name, bool toStandardError = true)
        : file_(std::move(folder), name), toStandardError_(toStandardError) {}
    const std::string &path() const { return file_.path(); }
    // False when the line did not reach the file.
    bool write(const std::string &line);
    void close() { file_.close(); }
    // Every line also goes to the system log, whether the file takes it or not.
    void copyTo(std::shared_ptr<const SystemLog> systemLog) { systemLog_ = std::move(systemLog); }

private:
    AppendLog file_;
    bool toStandardError_;
    std::shared_ptr<const SystemLog> systemLog_;
};

// The error reporter the control creates: "ErrMessage" (number, description, source, message,
// first-report flag) writes one line to the report log; "CloseMe" flushes and closes it.
class ErrorReporter : public AutomationObject {
public:
    explicit ErrorReporter(std::shared_ptr<ReportLog> log) : log_(std::move(log)) {}
    std::string className() const override { return "ErrorReporter"; }
    Variant call(const Member &member, std::span<Variant> args) override;

private:
    std::shared_ptr<ReportLog> log_;
};

} // namespace qph::runtime
