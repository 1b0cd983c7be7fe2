/*
 * Turns a script's ErrMessage call into one report line and sends it to the report file, standard
 * error and the system log, as configured.
 */
#include "runtime/error_reporter.h"

#include "automation/runtime_error.h"
#include "runtime/files/value_text.h"

#include <cstdio>

namespace qph::runtime {

namespace {
constexpr const char *kSource = "ErrorReporter";
}

bool ReportLog::write(const std::string &line)
{
    const std::string stamped = timestampNow() + " " + line;
    if (toStandardError_ || file_.path().empty()) {
        std::fputs((stamped + "\n").c_str(), stderr);
        std::fflush(stderr);
    }
    if (systemLog_)
        systemLog_->report(line);
    // Only the file decides the result: without a path the write counts as done, and a loss in the
    // system log goes unnoticed here.
    return file_.path().empty() || file_.append(stamped);
}

Variant ErrorReporter::call(const Member &member, std::span<Variant> args)
{
    if (member.is("ErrMessage")) {
        if (args.size() != 5)
            raise(err::InvalidCall, kSource);
        // Arguments 1 to 3 become text first, so a number among them is written as a text value;
        // the first keeps its own type.
        const std::string line = "report " + valueText(args[0]) + " " + valueText(Variant(toString(args[1]))) + " " +
                                 valueText(Variant(toString(args[2]))) + " " + valueText(Variant(toString(args[3]))) +
                                 " first=" + toString(Variant::boolean(toBoolean(args[4])));
        if (!log_->write(line))
            raise(err::PathFileAccess, "The report log " + log_->path() + " cannot be written", kSource);
        return {};
    }
    if (member.is("CloseMe")) {
        log_->close();
        return {};
    }
    return AutomationObject::call(member, args);
}

} // namespace qph::runtime
