#pragma once

#include <string>

#include "engine/event.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "net/network_manager.h"

namespace zoo::match {
class MatchHosting;
}

namespace zoo::hosting {

/// The game's network manager, one per process for both roles. On a dedicated server it admits
/// each authenticated connection into the room the authenticator found and hands disconnects to
/// that room; on a client it moves between the menu and the game scene as the connection opens
/// and closes. It also owns local test mode, reached through the operations of the local test
/// panel (`StartDedicatedServerOnly`, `ConnectAsClient`, `NextBotType`) and the environment.
class ZoovantaNetworkManager : public net::NetworkManager {
  public:
    static constexpr const char* kGameScene = "Game";
    static constexpr const char* kMenuScene = "MainMenu";
    /// The local machine's loopback host name.
    static constexpr const char* kLoopbackHost = "localhost";

    static inline bool IsExpectingDisconnect = false;
    static inline bool WasUnexpectedDisconnect = false;
    static inline bool IsReturningFromGame = false;
    static engine::Event<>& OnClientConnected();
    /// The argument tells whether the disconnect was expected.
    static engine::Event<bool>& OnClientDisconnectedEvent();

    bool localTestMode = false;
    std::string localPlayerId = "local_p1";
    bool localPlayVsBot = false;
    std::string localBotType = "sheepCapybara";

    /// True only when the active manager is this class with local test mode on.
    static bool IsLocalTestMode();

    // The local test panel's operations.
    /// "Dedicated Server Only": the server with the one unregistered local room.
    bool StartDedicatedServerOnly();
    /// "Connect as Client": connects to the local machine.
    void ConnectAsClient();
    /// The bot type button: the next known type, wrapping; an unknown type moves to the first.
    void NextBotType();
    /// The panel shows while neither side runs.
    bool ShowsLocalTestPanel();

    void Awake() override;
    void OnDestroy() override;

    void OnStartServer() override;
    void OnServerAddPlayer(net::NetworkConnectionToClient& conn) override;
    void OnServerDisconnect(net::NetworkConnectionToClient& conn) override;
    void OnClientConnect() override;
    void OnClientDisconnect() override;

  private:
    void OnSceneLoaded(engine::Scene& scene, engine::LoadSceneMode mode);
    std::string OnlineScene() const;
    std::string OfflineScene() const;

    engine::EventToken sceneLoadedToken_ = 0;
};

/// The hosting layer's side of the match: local test mode, the expected-disconnect flag and
/// the seating of bots. Registered with the match when the manager is created.
match::MatchHosting& MatchHostingOfThisProcess();

/// `DestroyIfPlatform`: removes authored objects that must not exist in a role.
class DestroyIfPlatform : public engine::Component {
  public:
    bool destroyIfServer = false;
    bool destroyIfClient = false;
    void Start() override;
};

}  // namespace zoo::hosting
