#pragma once

#include "automation/trap.h"
#include "platform/site.h"

namespace qph {

// ReportError of the module MGlobal: forwards one trapped failure to the thread's error
// reporter, creating the reporter whenever none is held.
class ReportErrorSink final : public ErrorSink {
public:
    explicit ReportErrorSink(Site &site) : site_(site) {}
    void ReportError(double Nummer, const std::string &Beschreibung, const std::string &Quelle,
                     const std::string &ProzedurName) noexcept override;

private:
    Site &site_;
};

// The composed message: "###U:" WertU "### ###B:" flag "### ###F:" WertF "###" ProzedurName.
std::string composeReportMessage(const std::string &ProzedurName);

} // namespace qph
