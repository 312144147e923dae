#pragma once

#include <optional>
#include <string>

#include "net/network_behaviour.h"

namespace zoo::match {

/// Carries one emote from the server to the room's clients; each client shows it once and
/// drops its copy, the server keeps it until the room unloads.
class NetworkedEmote : public net::NetworkBehaviour {
  public:
    SyncVar<std::optional<std::string>> emote{this, std::nullopt};
    SyncVar<int32_t> team{this, 0};

    void Update() override;
};

/// A server-placed effect that leaves the network after `duration` seconds.
class NetworkedVFX : public net::NetworkBehaviour {
  public:
    float duration = 0.37f;
    void OnStartServer() override;
    void DestroySelf();
};

}  // namespace zoo::match
