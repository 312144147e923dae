#pragma once

#include "engine/vec.h"
#include "match/motion_sender.h"
#include "net/network_behaviour.h"

namespace zoo::match {

class AnimalEntity;

/// Carries a unit's world position from the server to the clients; each client runs it on at
/// the unit's velocity, glides toward that and turns the board by half a turn for the player
/// of team 1.
class AnimalNetworkTransform : public net::NetworkBehaviour {
  public:
    /// The board is flat: only x and y travel; depth stays where the spawn placed the object.
    /// Both fields hold the server's values of this frame (so a spawn carries them), but go out
    /// only when the clients' run strays from the unit (`MotionSender`).
    SyncVar<engine::Vec2> syncPosition{this, "syncPosition", engine::Vec2{}, &OnlyWhenMarked};
    /// World units per second of the server's unscaled clock, which the clients run on.
    SyncVar<engine::Vec2> syncVelocity{this, "syncVelocity", engine::Vec2{}, &OnlyWhenMarked};
    float interpolationSpeed = 15.0f;
    bool invertXAsWell = true;

    /// The position this client shows: the server's as it runs on, turned for the local player
    /// of team 1.
    engine::Vec3 GetTargetPosition() const;

    void OnStartServer() override;
    void OnStartClient() override;
    void Update() override;
    void OnObserverAdded(net::NetworkConnectionToClient& conn) override;

  private:
    static bool OnlyWhenMarked(const engine::Vec2&, const engine::Vec2&) { return false; }
    bool IsPureClient() const;
    void ServerUpdate();
    /// This frame's position and velocity, into the fields and `last*`.
    void ReadMotion();
    /// Client: runs from the position and velocity last received.
    void Restart();

    // Server.
    AnimalEntity* unit_ = nullptr;
    MotionSender sender_;
    /// Marked and not yet handed to the send: the send carries the values of its frame.
    bool awaitingSend_ = false;
    /// The values of the last frame, as the send takes them.
    engine::Vec2 lastPosition_{};
    engine::Vec2 lastVelocity_{};
    double lastTime_ = 0.0;

    // Client: where the server's position has run to, and what it ran from.
    engine::Vec2 runPosition_{};
    engine::Vec2 receivedPosition_{};
    engine::Vec2 receivedVelocity_{};
};

}  // namespace zoo::match
