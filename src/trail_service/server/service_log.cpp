#include "trail_service/server/service_log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace qph::trail_service {

void serviceLog(LogLevel level, const std::string &message)
{
    static std::mutex mutex;
    // Under systemd standard error is a journal stream, which reads the level from "<N>".
    static const bool toJournal = std::getenv("JOURNAL_STREAM") != nullptr;
    std::string line = (toJournal ? "<" + std::to_string(static_cast<int>(level)) + ">" : std::string()) +
                       "qph-trail-service: " + message + "\n";
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace qph::trail_service
