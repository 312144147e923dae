#pragma once

#include "engine/component.h"
#include "engine/task.h"

namespace zoo::hosting {

/// Keeps this server's rooms registered: while the networking server runs it sends the ids of
/// every room held here to the room store at once and then every 7 seconds of unscaled time.
/// Idle on a client, where no server runs.
class SupabaseHeartbeat : public engine::Component {
  public:
    static constexpr float HeartbeatInterval = 7.0f;

    float timer = 0.0f;
    bool init = false;

    void Update() override;
    void TickHeartbeat();
    engine::Task<void> SendBatchHeartbeat();

    bool heartbeatInFlight() const { return inFlight_; }

  private:
    bool inFlight_ = false;
};

}  // namespace zoo::hosting
