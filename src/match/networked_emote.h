#pragma once

#include <optional>
#include <string>

#include "net/network_behaviour.h"

namespace zoo::match {

/// Carries one emote from the server to the room's clients; each client shows it once and
/// drops its copy. The server takes it off the network `kLifetime` after its spawn, so a room
/// does not collect carriers and a reconnecting client sees only the recent ones.
class NetworkedEmote : public net::NetworkBehaviour {
  public:
    static constexpr float kLifetime = 3.0f;

    SyncVar<std::optional<std::string>> emote{this, "emote", std::nullopt};
    SyncVar<int32_t> team{this, "team", 0};

    void OnStartServer() override;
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
