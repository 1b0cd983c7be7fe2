#pragma once

#include "plant_store/forwarder.h"
#include "runtime/audit/standing_conditions.h"

namespace qph::plant_store {

// The forwarder's status as the bar shows it until mended: the store behind (how many lines,
// since when, why) while lines wait for a reason, and a fork.
void showStatus(runtime::StandingConditions &conditions, const ForwarderStatus &status);

inline constexpr const char *kBehindKey = "plant-store";
inline constexpr const char *kForkKey = "plant-store-fork";

} // namespace qph::plant_store
