/*
 * Turns host names into lists of address texts, one list per host in the order given. Every lookup
 * is started before the first is waited for, and one deadline covers them all. Each answer is then
 * rewritten so that different spellings of one address give the same text.
 */
#include "runtime/modbus/endpoint_addresses.h"

#include "automation/text.h"
#include "runtime/modbus/host_lookup.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qph::modbus {

namespace {

std::string v4Text(in_addr v4)
{
    // A connect to the unspecified address reaches the local host's loopback (Linux).
    if (v4.s_addr == htonl(INADDR_ANY))
        v4.s_addr = htonl(INADDR_LOOPBACK);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &v4, text, sizeof text);
    return text;
}

std::string addressText(const sockaddr *address)
{
    if (address->sa_family == AF_INET)
        return v4Text(reinterpret_cast<const sockaddr_in *>(address)->sin_addr);
    in6_addr v6 = reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        in_addr v4{};
        std::memcpy(&v4, v6.s6_addr + 12, sizeof v4);
        return v4Text(v4);
    }
    if (IN6_IS_ADDR_UNSPECIFIED(&v6))
        v6 = in6addr_loopback;
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, &v6, text, sizeof text);
    return text;
}

} // namespace

std::vector<std::vector<std::string>> endpointAddresses(const std::vector<std::string> &hosts,
                                                       std::chrono::milliseconds within)
{
    const auto until = std::chrono::steady_clock::now() + within;
    std::vector<std::unique_ptr<HostLookup>> lookups;
    for (const std::string &host : hosts) {
        lookups.push_back(std::make_unique<HostLookup>(host, std::string()));
        lookups.back()->start();
    }
    std::vector<std::vector<std::string>> all;
    // A slow host may use up the time for those after it, but resolve still hands over an answer
    // that has already come.
    for (const auto &lookup : lookups) {
        const HostLookup::Answer answer = lookup->resolve(until);
        std::vector<std::string> addresses;
        for (const addrinfo *at = answer.addresses.get(); at; at = at->ai_next)
            if (at->ai_family == AF_INET || at->ai_family == AF_INET6)
                addresses.push_back(addressText(at->ai_addr));
        if (addresses.empty())
            addresses.push_back("name:" + lowercased(lookup->host()));
        // unique drops only equal neighbours, so the sort must come first. It also makes the list
        // independent of the order in which the resolver gave the addresses.
        std::sort(addresses.begin(), addresses.end());
        addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
        all.push_back(std::move(addresses));
    }
    return all;
}

} // namespace qph::modbus
