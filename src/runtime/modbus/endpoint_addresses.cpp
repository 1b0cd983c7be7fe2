/*
 * Reduces a host to a sorted list of distinct address texts, so that two hosts can be compared by
 * what they reach. Each IPv4 or IPv6 result of the resolver passes through addressText; when none
 * comes back, one marker entry takes their place, so the list is never empty.
 */
#include "runtime/modbus/endpoint_addresses.h"

#include "automation/text.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qph::modbus {

namespace {

std::string addressText(const sockaddr *address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, text, sizeof text);
        return text;
    }
    const in6_addr &v6 = reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        in_addr v4{};
        std::memcpy(&v4, v6.s6_addr + 12, sizeof v4);
        ::inet_ntop(AF_INET, &v4, text, sizeof text);
    } else {
        ::inet_ntop(AF_INET6, &v6, text, sizeof text);
    }
    return text;
}

} // namespace

std::vector<std::string> endpointAddresses(const std::string &host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list an address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    std::vector<std::string> addresses;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
        for (const addrinfo *at = found; at; at = at->ai_next)
            if (at->ai_family == AF_INET || at->ai_family == AF_INET6)
                addresses.push_back(addressText(at->ai_addr));
        ::freeaddrinfo(found);
    }
    if (addresses.empty())
        addresses.push_back("name:" + lowercased(host));
    // Sorting comes first because unique drops only neighbouring duplicates.
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

} // namespace qph::modbus
