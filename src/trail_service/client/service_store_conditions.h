#pragma once

#include "runtime/audit/standing_conditions.h"
#include "trail_service/client/service_trail.h"

namespace qph::trail_service {

// How the service's forwarder of the panel's trail stands with the plant store, on the panel's
// bar as with the panel's own forwarder (plant_store/store_conditions.h): the store behind, a
// fork; nothing while the service sends the trail nowhere. For ServiceTrail::onStatus.
void showPlantStore(runtime::StandingConditions &conditions, const ServiceTrail::Status &status);

} // namespace qph::trail_service
