#include "plant_store/store_conditions.h"

namespace qph::plant_store {

void showStatus(runtime::StandingConditions &conditions, const ForwarderStatus &status)
{
    // Lines that wait only for their turn are no condition; a line held back for a reason is.
    if (status.behind > 0 && !status.problem.empty())
        conditions.set({kBehindKey, "@Panel.PlantStoreBehind",
                        "Plant store: %1 lines not stored yet; the oldest since %2 (%3)",
                        {std::to_string(status.behind), status.behindSince, status.problem}});
    else
        conditions.clear(kBehindKey);
    if (!status.fork.empty())
        conditions.set({kForkKey, "@Panel.PlantStoreFork",
                        "Plant store: forwarding stopped: %1", {status.fork}});
    else
        conditions.clear(kForkKey);
}

} // namespace qph::plant_store
