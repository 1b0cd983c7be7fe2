#pragma once

#include "access/rights.h"

#include <chrono>

namespace qph::runtime {

class ProjectTable;

// The project's [access] table: who may answer, start and stop, change the machine and change
// the language, and how long a signed-in operator may leave the panel untouched.
struct AccessSettings {
    access::Rights rights;
    std::chrono::seconds signOutAfter{300}; // zero: only by hand
};
AccessSettings readAccess(const ProjectTable &root);

} // namespace qph::runtime
