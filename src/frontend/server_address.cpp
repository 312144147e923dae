/*
 * Splits a server address into host and port and, for websockets, decides whether the connection
 * is secure, writing both into the caller's settings.
 */
#include "frontend/server_address.h"

#include <charconv>
#include <cstdint>

namespace zoo::frontend {

namespace {

// The size test comes first, so the subtraction cannot wrap on a short text.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void ApplyServerAddress(const std::string& ip, const std::string& gameServerHostMarker,
                        std::string& networkAddress, net::TransportSettings& transport) {
    const size_t colon = ip.find(':');
    if (transport.kind != net::TransportSettings::Kind::WebSocket) {
        networkAddress = ip.substr(0, colon);
        return;
    }
    if (colon != std::string::npos) {
        networkAddress = ip.substr(0, colon);
        // A second colon ends the port: "host:7777:x" gives 7777.
        const size_t next = ip.find(':', colon + 1);
        const std::string port =
            ip.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
        uint16_t value = 0;
        auto read = std::from_chars(port.data(), port.data() + port.size(), value);
        // "70000" overflows and "77a" leaves a letter unread, so neither changes the transport,
        // though the host is already set.
        if (!port.empty() && read.ec == std::errc() && read.ptr == port.data() + port.size()) {
            transport.port = value;
            transport.secure = value == 443;
        }
        return;
    }
    networkAddress = ip;
    transport.secure =
        (!gameServerHostMarker.empty() && ip.find(gameServerHostMarker) != std::string::npos) ||
        EndsWith(ip, ".org") || EndsWith(ip, ".com");
}

}  // namespace zoo::frontend
