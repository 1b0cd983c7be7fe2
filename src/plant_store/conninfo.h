#pragma once

#include <optional>
#include <string>

namespace qph::plant_store {

// Why `conninfo` (a libpq connection string, key=value pairs or a postgresql:// URI, several
// hosts allowed) cannot name the plant's store; nullopt when it can. A password in it is refused:
// the project file is no place for a secret, and libpq's password file, service file or client
// certificate give it to the account that forwards.
std::optional<std::string> conninfoProblem(const std::string &conninfo);

} // namespace qph::plant_store
