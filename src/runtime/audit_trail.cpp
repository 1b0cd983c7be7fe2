#include "runtime/audit_trail.h"

#include "runtime/value_text.h"

namespace qph::runtime {

bool AuditTrail::record(const std::string &name, const Variant &value, bool delivered, const std::string &reason)
{
    std::string line = timestampNow() + " write " + quotedText(name) + " " + valueText(value);
    line += delivered ? " delivered" : " refused: " + quotedText(reason);
    return log_.append(line);
}

} // namespace qph::runtime
