/*
 * Counts each event and writes it to standard output as one line, flushed at once even into a
 * pipe.
 */
#include "event_log.h"

#include <cstdio>

void EventLog::print(const QString &who, const QString &what)
{
    ++count_;
    const QString line = QStringLiteral("%1 %2 %3\n")
                             .arg(clock_.elapsed() / 1000.0, 7, 'f', 2)
                             .arg(who, what);
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
}
