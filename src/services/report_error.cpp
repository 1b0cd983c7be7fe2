#include "services/report_error.h"

#include "platform/module_state.h"

#include <array>

namespace qph {

namespace {

// The fallback sink takes one line per report, so line breaks inside a text become blanks.
std::string oneLine(std::string text)
{
    for (char &c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

std::string fallbackLine(double Nummer, const std::string &Beschreibung, const std::string &Quelle,
                         const std::string &ProzedurName)
{
    return oneLine("ReportError: " + ProzedurName + ": " + shortestDecimal(Nummer) + " " + Beschreibung + " (" +
                   Quelle + ")");
}

} // namespace

std::string composeReportMessage(const std::string &ProzedurName)
{
    const ModuleState &m = ModuleState::current();
    const char *flag = m.WertB == True ? "true" : "false";
    return "###U:" + m.WertU + "### ###B:" + flag + "### ###F:" + std::to_string(m.WertF) + "###" + ProzedurName;
}

void ReportErrorSink::ReportError(double Nummer, const std::string &Beschreibung, const std::string &Quelle,
                                  const std::string &ProzedurName) noexcept
{
    try {
        ModuleState &m = ModuleState::current();
        HostContext &host = site_.hostContext();
        // A reporter is created whenever none is held, so a failed creation or a release by
        // UserControl_Terminate is followed by a fresh reporter on the next report.
        bool first = false;
        if (!host.Melder) {
            ObjectRef created = site_.createErrorReporter();
            if (!created)
                raise(err::CantCreateObject);
            host.Melder = std::move(created);
            first = true;
        }
        std::string message = composeReportMessage(ProzedurName);
        std::array<Variant, 5> args = {Variant(Nummer), Variant(Beschreibung), Variant(Quelle), Variant(message),
                                       Variant::boolean(first ? True : False)};
        // Held locally: the reporter may be released by a call that runs inside ErrMessage.
        ObjectRef reporter = host.Melder;
        reporter->call(Member("ErrMessage"), args);
        if (m.MeldungAnzahl < 32767)
            ++m.MeldungAnzahl;
    } catch (...) {
        try {
            site_.fallbackReport(fallbackLine(Nummer, Beschreibung, Quelle, ProzedurName));
        } catch (...) {
            // Nowhere left to report to; the host must not see it.
        }
    }
}

} // namespace qph
