#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qph::modbus {

// The addresses each of `hosts` stands for, found as the channel's connect finds them
// (getaddrinfo, any family, TCP), each as text and an IPv4 address mapped into IPv6 as itself:
// "localhost", "127.1" and "127.0.0.1" all give "127.0.0.1". The unspecified addresses stand for
// the loopback a connect to them reaches: "0.0.0.0" gives "127.0.0.1", "::" gives "::1". The names
// are looked up side by side, waited for no longer than `within` in all, since the project is read
// on the panel's user-interface thread. A name that does not resolve in that time stands for
// itself ("name:" and the name in lower case), so that a name server that is away or silent at
// start does not keep the panel from starting; the channel then reports the controller unreachable.
std::vector<std::vector<std::string>> endpointAddresses(const std::vector<std::string> &hosts,
                                                       std::chrono::milliseconds within);

} // namespace qph::modbus
