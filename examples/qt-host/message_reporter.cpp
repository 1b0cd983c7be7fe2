#include "message_reporter.h"

#include <automation/runtime_error.h>

#include <QLabel>

#include <cstdio>

qph::Variant MessageReporter::call(const qph::Member &member, std::span<qph::Variant> args)
{
    using namespace qph;
    if (member.is("ErrMessage")) {
        if (args.size() != 5)
            raise(err::InvalidCall, "MessageReporter");
        // In the order the control passes them.
        const double number = toDouble(args[0]);             // the run-time error's number
        const std::string description = toString(args[1]);   // "File not found"
        const std::string source = toString(args[2]);        // "QuenloParameterHandling", "VariableAccess"
        const std::string message = toString(args[3]);       // "###U:...### ###B:...### ###F:...###Timer_Timer"
        const bool first = toBoolean(args[4]) != False;      // the first report to this reporter
        const std::string procedure = message.substr(message.rfind('#') + 1);
        const QString text = QStringLiteral("%1: error %2, %3 (%4)%5")
                                 .arg(QString::fromStdString(procedure))
                                 .arg(number, 0, 'f', 0)
                                 .arg(QString::fromStdString(description), QString::fromStdString(source),
                                      first ? QStringLiteral(", first report") : QString());
        std::fprintf(stderr, "qt-host: report %s\n", qPrintable(text));
        if (line_)
            line_->setText(text);
        return {};
    }
    // The control is going: nothing is held open here.
    if (member.is("CloseMe"))
        return {};
    return AutomationObject::call(member, args);
}
