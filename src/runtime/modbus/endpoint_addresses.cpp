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

std::vector<std::string> endpointAddresses(const std::string &host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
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
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

} // namespace qph::modbus
