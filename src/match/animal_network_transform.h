#pragma once

#include "engine/vec.h"
#include "net/network_behaviour.h"

namespace zoo::match {

/// Carries a unit's world position from the server to the clients; each client glides toward
/// it and turns the board by half a turn for the player of team 1.
class AnimalNetworkTransform : public net::NetworkBehaviour {
  public:
    /// The board is flat: only x and y travel; depth stays where the spawn placed the object.
    SyncVar<engine::Vec2> syncPosition{this, "syncPosition", engine::Vec2{}};
    float interpolationSpeed = 15.0f;
    bool invertXAsWell = true;

    /// The position this client shows: the server's, turned for the local player of team 1.
    engine::Vec3 GetTargetPosition() const;

    void OnStartServer() override;
    void OnStartClient() override;
    void Update() override;

  private:
    bool IsPureClient() const;
};

}  // namespace zoo::match
