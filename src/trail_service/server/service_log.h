#pragma once

#include <string>

namespace qph::trail_service {

enum class LogLevel { Error = 3, Warning = 4, Info = 6 };

// One line on standard error, where systemd's journal takes the service's own messages (with
// their level when it runs under systemd); safe from any thread.
void serviceLog(LogLevel level, const std::string &message);

} // namespace qph::trail_service
