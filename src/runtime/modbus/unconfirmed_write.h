#pragma once

#include "automation/runtime_error.h"

namespace qph::modbus {

// What WriteVariable raises for a write whose request went out but whose confirmation did not
// come back. Unlike any other failed write, the controller may hold the value, so whoever
// accounts for writes tells the two apart; to the control it is a failure like any other.
class UnconfirmedWrite : public AutomationError {
public:
    using AutomationError::AutomationError;
};

} // namespace qph::modbus
