#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "hosting/supabase_authenticator.h"
#include "match/game_manager.h"
#include "match/game_scene.h"
#include "match/player_api.h"
#include "match/player_controller.h"
#include "net/network_client.h"
#include "net/network_identity.h"
#include "net/websocket_transport.h"

namespace zoo::hosting::testing {

/// A headless player over the game protocol: connects, sends its token, and once admitted loads
/// its own copy of the game scene, so several can share one process. Tests and the load
/// generator drive it; it plays only through the four commands of its `PlayerController`.
class ProtocolClient {
  public:
    using Auth = SupabaseAuthenticator;

    explicit ProtocolClient(std::string token) : token_(std::move(token)) {
        net.RegisterHandler<Auth::AuthResponseMessage>(
            [this](const Auth::AuthResponseMessage& msg) { OnAuthResponse(msg); }, false);
        net.onConnected = [this] { net.Send(Auth::AuthRequestMessage{token_}); };
    }
    ~ProtocolClient() {
        net.Disconnect();
        if (scene_ != nullptr) engine::SceneManager::UnloadSceneAsync(scene_);
    }

    /// Plain `ws`; `transport` replaces the default WebSocket transport (e.g. to count bytes).
    void Connect(const std::string& host, uint16_t port,
                 std::unique_ptr<net::ClientTransport> transport = nullptr) {
        if (!transport) transport = std::make_unique<net::WebSocketClientTransport>();
        net.Connect(std::move(transport), host, port, false);
    }

    /// The server's answer to the authentication request, once it came.
    std::optional<uint8_t> authCode;
    std::string authMessage;

    match::PlayerController* Controller() const {
        net::NetworkIdentity* local = net.localPlayer();
        return local != nullptr ? local->gameObject().GetComponent<match::PlayerController>()
                                : nullptr;
    }
    /// This player's state object on this client (carries the inventory).
    match::PlayerAPI* Api() const {
        auto* controller = Controller();
        return controller != nullptr ? controller->clientAPI.get() : nullptr;
    }
    match::GameManager* Rules() const {
        return scene_ != nullptr ? match::GameManager::GetInstance(scene_) : nullptr;
    }
    bool MatchEnded() const {
        auto* rules = Rules();
        return rules != nullptr && rules->isMatchEnded.get();
    }
    engine::Scene* scene() const { return scene_; }

    net::NetworkClient net;

  private:
    void OnAuthResponse(const Auth::AuthResponseMessage& msg) {
        authCode = msg.code;
        authMessage = msg.message;
        if (msg.code != 0) return;  // the server closes the connection
        auto load = engine::SceneManager::LoadSceneAsync(match::kGameSceneName,
                                                         engine::LoadSceneMode::Additive,
                                                         engine::LocalPhysicsMode::Physics2D);
        load.OnCompleted([this, load] { scene_ = load.scene(); });
        net.SetLoadingScene(load, match::kGameSceneName);
        net.Ready();
        net.AddPlayer();
    }

    std::string token_;
    engine::Scene* scene_ = nullptr;
};

}  // namespace zoo::hosting::testing
