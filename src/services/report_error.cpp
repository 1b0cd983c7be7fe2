// Placeholder until its behaviour is built; the file keeps its name.
#include "services/report_error.h"

namespace qph {
void ReportErrorSink::ReportError(double, const std::string &, const std::string &, const std::string &) noexcept {}
std::string composeReportMessage(const std::string &) { return {}; }
} // namespace qph
