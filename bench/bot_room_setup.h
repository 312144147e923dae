#pragma once

// Shared set-up of the bot benchmarks: rooms loaded as the room pool loads them, and a hosting
// layer that seats a bot on every "bot_" player.

#include <string>

#include "bots/bot_controller.h"
#include "engine/game_object.h"
#include "engine/guid.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "match/game_scene.h"
#include "match/match_hooks.h"
#include "match/match_manager.h"
#include "net/network_identity.h"
#include "net/network_match.h"
#include "net/network_server.h"

namespace zoo::bench {

/// A room with its own physics, a fresh id and its networked objects spawned.
inline match::MatchManager* LoadRoom(net::NetworkServer& server) {
    engine::Scene* scene =
        engine::SceneManager::LoadScene(match::kGameSceneName, engine::LoadSceneMode::Additive,
                                        engine::LocalPhysicsMode::Physics2D);
    auto* room = scene->FindObjectOfType<match::MatchManager>();
    const engine::Guid id = engine::Guid::NewGuid();
    room->SetMatchGUID(id);
    for (auto* identity : scene->FindObjectsOfType<net::NetworkIdentity>(true)) {
        if (auto* m = identity->gameObject().GetComponent<net::NetworkMatch>()) m->matchId = id;
        server.Spawn(identity->gameObject());
    }
    return room;
}

/// Bot rooms as in local test mode: no backend, every "bot_" seat played by a bot.
struct BotHosting : match::MatchHosting {
    bool IsLocalTestMode() const override { return true; }
    void SeatBot(match::PlayerAPI& api, const std::string& uuid) override {
        bots::BotController::Seat(api, uuid);
    }
};

}  // namespace zoo::bench
