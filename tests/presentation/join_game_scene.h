#pragma once

#include "engine/scene_manager.h"
#include "match/game_scene.h"
#include "net/network_client.h"

namespace zoo::presentation::testing {

/// What a joining client does once connected: load its own copy of the game scene (holding
/// the server's spawns until it is there), then ask for its player.
inline void JoinGameSceneOnConnect(net::NetworkClient& client) {
    client.onConnected = [&client] {
        engine::AsyncOperation load = engine::SceneManager::LoadSceneAsync(
            match::kGameSceneName, engine::LoadSceneMode::Additive,
            engine::LocalPhysicsMode::Physics2D);
        client.SetLoadingScene(load, match::kGameSceneName);
        client.Ready();
        client.AddPlayer();
    };
}

}  // namespace zoo::presentation::testing
