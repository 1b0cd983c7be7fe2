#include "server/identity.h"

#include "control/parameter_h.h"

#include <cstdio>

namespace qph::server {

// The dispatch ids the control answers to and the ids registration publishes are one set.
static_assert(kDispatchMembers[0].dispid == dispid::Maschine);
static_assert(kDispatchMembers[1].dispid == dispid::Start);
static_assert(kDispatchMembers[2].dispid == dispid::Rahmen);
static_assert(kEventMembers[0].dispid == dispid::ValueEvent);

std::string toString(const Guid &id)
{
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(id.data1),
                  unsigned(id.data2), unsigned(id.data3), id.data4[0], id.data4[1], id.data4[2], id.data4[3],
                  id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
    return text;
}

} // namespace qph::server
