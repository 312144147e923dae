#pragma once

#include <string>

#include "net/network_manager.h"

namespace zoo::frontend {

/// Points the networking client at the server of a "join-queue" reply's "ip" entry (a host and
/// port joined by ":", or a bare host). Over websockets a port of 443 means the secure form; a
/// bare host is secure when it holds `gameServerHostMarker` (when one is set) or ends in ".org"
/// or ".com", and keeps the configured port. A port that does not read as a 16-bit number
/// leaves port and security as they were. Other transports take only the host.
void ApplyServerAddress(const std::string& ip, const std::string& gameServerHostMarker,
                        std::string& networkAddress, net::TransportSettings& transport);

}  // namespace zoo::frontend
