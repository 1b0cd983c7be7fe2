#include "trail_service/client/service_store_conditions.h"

#include "plant_store/store_conditions.h"

namespace qph::trail_service {

void showPlantStore(runtime::StandingConditions &conditions, const ServiceTrail::Status &status)
{
    // A service that no longer sends the trail (restarted with other settings) leaves nothing standing.
    plant_store::showStatus(conditions, status.plantStore.value_or(plant_store::ForwarderStatus{}));
}

} // namespace qph::trail_service
