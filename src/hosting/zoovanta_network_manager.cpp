/*
 * Sorts server connections into rooms by the room id that authentication left on them, and makes
 * the client's scene follow the state of its connection. Awake settles the scenes, the player
 * template and the sandbox settings first, because the later callbacks read them.
 * OnServerAddPlayer and OnServerDisconnect each look the room up afresh in
 * MatchManager::ActiveMatches, so no room pointer is held between them. On the client, static
 * flags carry the reason for a disconnect across the scene change. OnSceneLoaded covers the
 * remaining case, a scene that finishes loading when neither side runs, and goes back to the menu.
 */
#include "hosting/zoovanta_network_manager.h"

#include <algorithm>
#include <any>
#include <exception>
#include <filesystem>

#include "bots/bot_controller.h"
#include "engine/game_object.h"
#include "engine/guid.h"
#include "engine/log.h"
#include "engine/templates.h"
#include "hosting/environment.h"
#include "hosting/matchmaker.h"
#include "hosting/server_drain.h"
#include "hosting/supabase_authenticator.h"
#include "match/game_scene.h"
#include "match/match_hooks.h"
#include "match/match_manager.h"
#include "match/player_controller.h"
#include "net/network_match.h"
#include "net/network_start_position.h"

namespace zoo::hosting {

using engine::Log;

namespace {

/// A configured scene given as a path compares by its file name without extension.
std::string PlainSceneName(const std::string& configured) {
    // "Scenes/Game.unity" and plain "Game" both give "Game". Only the last extension goes, so a
    // scene named "Map.v2" would compare as "Map".
    return std::filesystem::path(configured).stem().string();
}

// Returns an empty string when no scene is active. OnlineScene and OfflineScene fall back to a
// default name when unset, so "no scene" is not taken for an unconfigured one.
std::string ActiveSceneName() {
    engine::Scene* active = engine::SceneManager::GetActiveScene();
    return active != nullptr ? active->name() : std::string();
}

/// What the match asks of the hosting layer.
class Hosting final : public match::MatchHosting {
  public:
    bool IsLocalTestMode() const override { return ZoovantaNetworkManager::IsLocalTestMode(); }
    void SetExpectingDisconnect() override { ZoovantaNetworkManager::IsExpectingDisconnect = true; }
    void SeatBot(match::PlayerAPI& api, const std::string& uuid) override {
        bots::BotController::Seat(api, uuid);
    }
    bool IsRoomRegistered(const std::string& roomId) const override {
        return Matchmaker::Instance().IsRegistered(roomId);
    }
};

const SupabaseAuthenticator::AuthData* RoomData(const net::NetworkConnectionToClient& conn) {
    // The pointer form of any_cast yields null, not an exception, when the connection holds no
    // data or data of another type. The result points into the connection itself, so it must not
    // be kept after authenticationData changes or the connection goes.
    return std::any_cast<SupabaseAuthenticator::AuthData>(&conn.authenticationData);
}

}  // namespace

match::MatchHosting& MatchHostingOfThisProcess() {
    // Built on the first call and kept until the process ends, so the reference registered with
    // the match stays valid across scene loads.
    static Hosting hosting;
    return hosting;
}

engine::Event<>& ZoovantaNetworkManager::OnClientConnected() {
    // A function-local static exists from the first use on, so a subscriber may come before any
    // manager has been created.
    static engine::Event<> event;
    return event;
}

engine::Event<bool>& ZoovantaNetworkManager::OnClientDisconnectedEvent() {
    static engine::Event<bool> event;
    return event;
}

bool ZoovantaNetworkManager::IsLocalTestMode() {
    // The cast gives null both when there is no manager and when the manager is of another class;
    // either way local test mode counts as off.
    auto* manager = dynamic_cast<ZoovantaNetworkManager*>(net::NetworkManager::singleton);
    return manager != nullptr && manager->localTestMode;
}

void ZoovantaNetworkManager::Awake() {
    net::NetworkManager::Awake();
    // A manager that is not the singleton stops before subscribing. Its token stays 0, which
    // OnDestroy reads as nothing to release.
    if (singleton != this) return;
    // The handler captures this, so the subscription must end before the manager does; OnDestroy
    // uses the token for that.
    sceneLoadedToken_ = engine::SceneManager::sceneLoaded().Subscribe(
        [this](engine::Scene& scene, engine::LoadSceneMode mode) { OnSceneLoaded(scene, mode); });
    if (onlineScene.empty()) onlineScene = kGameScene;
    if (playerTemplate.empty()) playerTemplate = match::kPlayerControllerTemplate;
    match::MatchHooks::Register(MatchHostingOfThisProcess());
    try {
        Environment::Init();
    } catch (const std::exception&) {
        // An unreadable ".env" is reported once, by the start-up step, which stops there.
    }
    // Read before the port and bind address, which apply only in local test mode. A value that
    // does not parse leaves the authored setting alone.
    if (auto value = Environment::Get("LOCAL_TEST")) {
        if (auto parsed = ParseBool(*value)) localTestMode = *parsed;
    }
    // The sandbox's server listens, and its client connects, on the internal port when one is
    // set, so a sandbox can run beside anything else that holds the authored port; it listens
    // on the bind address when one is set, as a dedicated server does.
    if (localTestMode) {
        if (auto port = Environment::GetFirst({"internal_port", "INTERNAL_PORT"})) {
            if (auto value = ParsePort(*port)) transport.port = *value;
        }
        if (auto bind = Environment::GetFirst({"BIND_ADDRESS"})) transport.bindAddress = *bind;
    }
    // An id from the environment wins. Otherwise an empty id or the default "local_p1" becomes
    // "local_" plus eight characters of a new guid, so two processes left on the default do not
    // share an id. Any other authored id is kept.
    if (auto id = Environment::Get("LOCAL_PLAYER_ID")) {
        localPlayerId = *id;
    } else if (localPlayerId.empty() || localPlayerId == "local_p1") {
        localPlayerId = "local_" + engine::Guid::NewGuid().ToString().substr(0, 8);
    }
}

void ZoovantaNetworkManager::OnDestroy() {
    if (sceneLoadedToken_ != 0) engine::SceneManager::sceneLoaded().Unsubscribe(sceneLoadedToken_);
    sceneLoadedToken_ = 0;
    net::NetworkManager::OnDestroy();
}

std::string ZoovantaNetworkManager::OnlineScene() const {
    return onlineScene.empty() ? kGameScene : onlineScene;
}

std::string ZoovantaNetworkManager::OfflineScene() const {
    return offlineScene.empty() ? kMenuScene : offlineScene;
}

void ZoovantaNetworkManager::OnStartServer() {
    Log::Info("[ZoovantaNetworkManager] Server started. Manual scene management active.");
}

void ZoovantaNetworkManager::OnServerAddPlayer(net::NetworkConnectionToClient& conn) {
    const auto* data = RoomData(conn);
    // Stays empty in three cases, all refused alike: no authentication data, an empty match id,
    // and a match id that does not parse.
    std::optional<engine::Guid> guid;
    if (data != nullptr && !data->matchId.empty()) guid = engine::Guid::TryParse(data->matchId);
    if (!guid) {
        Log::Error("[ZoovantaNetworkManager] Connection rejected: Invalid or missing auth data.");
        conn.Disconnect({net::CloseCode::kPolicyViolation, "invalid authentication data"});
        return;
    }
    auto& rooms = match::MatchManager::ActiveMatches();
    auto found = rooms.find(*guid);
    // A registry entry may hold a null pointer; it is treated the same as a missing room.
    match::MatchManager* room = found != rooms.end() ? found->second.get() : nullptr;
    if (room == nullptr) {
        Log::Error("[ZoovantaNetworkManager] Connection rejected: No active match found for ID " +
                   guid->ToString());
        conn.Disconnect({net::CloseCode::kNoSuchRoom, "no such room"});
        return;
    }
    // Decided before the player object is made, so a refused connection leaves nothing to undo.
    if (ServerDrain::IsDraining() && !(room->HasStarted() && room->HasJoined(data->userId))) {
        // Only a player of a running match comes back; everyone else finds another server.
        Log::Warning(
            "[ZoovantaNetworkManager] Connection rejected: the server is shutting down "
            "(match " +
            guid->ToString() + ")");
        conn.Disconnect(net::CloseStatus::GoingAway());
        return;
    }
    engine::Scene* roomScene = room->gameObject().scene();
    net::NetworkStartPosition* start = nullptr;
    // The list can hold start positions of other rooms, so only one in this room's own scene
    // counts, and the first such wins. With none, the template is instantiated without a given
    // position.
    for (auto& ref : startPositions()) {
        auto* position = ref.get();
        if (position != nullptr && position->gameObject().scene() == roomScene) {
            start = position;
            break;
        }
    }
    engine::GameObject* player =
        start != nullptr
            ? engine::Templates::Instantiate(playerTemplate, start->transform().position(),
                                             start->transform().rotation())
            : engine::Templates::Instantiate(playerTemplate);
    if (player == nullptr) {
        Log::Error("[ZoovantaNetworkManager] Connection rejected: the player template '" +
                   playerTemplate + "' could not be instantiated for match " + guid->ToString());
        conn.Disconnect({net::CloseCode::kInternalError, "the player object could not be made"});
        return;
    }
    player->SetName(playerTemplate + " [match=" + guid->ToString() + "]");
    engine::SceneManager::MoveGameObjectToScene(player, roomScene);
    // The match id and the player's uuid are set before AddPlayerForConnection, so the object
    // already carries both when the server takes it over.
    if (auto* visibility = player->GetComponent<net::NetworkMatch>()) visibility->matchId = *guid;
    if (auto* controller = player->GetComponent<match::PlayerController>()) {
        controller->playerUuid = data->userId;
    }
    server().AddPlayerForConnection(conn, *player);
    // The room hears of the player last, when the connection already has its player object.
    room->AddPlayer(data->userId);
    if (IsLocalTestMode() && localPlayVsBot) {
        // With the default type the id is "bot_sheepCapybara". The bot takes its place in the room
        // through the same AddPlayer call as a person.
        const std::string bot = "bot_" + localBotType;
        const auto& joined = room->joinedPlayerUuids;
        // A second local player must not seat the same bot twice.
        if (std::find(joined.begin(), joined.end(), bot) == joined.end()) room->AddPlayer(bot);
    }
    // Not awaited: the player's admission does not depend on how the replenishing ends.
    Matchmaker::Instance().CheckAndReplenishRooms().Forget("[Matchmaker] CheckAndReplenishRooms");
}

void ZoovantaNetworkManager::OnServerDisconnect(net::NetworkConnectionToClient& conn) {
    const auto* data = RoomData(conn);
    std::optional<engine::Guid> guid;
    if (data != nullptr && !data->matchId.empty()) guid = engine::Guid::TryParse(data->matchId);
    if (guid) {
        auto& rooms = match::MatchManager::ActiveMatches();
        auto found = rooms.find(*guid);
        if (found != rooms.end() && found->second) {
            Log::Info("[ZoovantaNetworkManager] Player disconnected from match " +
                      guid->ToString() + ". Delegating to MatchManager.");
            found->second->RemovePlayer();
        } else if (ServerDrain::IsDraining()) {
            // During a drain a missing room is expected, so this is information and not a warning.
            Log::Info("[ZoovantaNetworkManager] Player disconnected from match " +
                      guid->ToString() + ", which was released for the shutdown.");
        } else {
            Log::Warning("[ZoovantaNetworkManager] Player disconnected from match " +
                         guid->ToString() + ", but no MatchManager found in registry!");
        }
    }
    // Reached on every path, also for a connection that never had a valid room id, so the base
    // class gets to handle each disconnect.
    net::NetworkManager::OnServerDisconnect(conn);
}

void ZoovantaNetworkManager::OnClientConnect() {
    net::NetworkManager::OnClientConnect();
    OnClientConnected().Invoke();
    // A client already in the game scene keeps it and loads nothing. Subscribers have been told by
    // then, so they hear of the connection in both cases.
    if (ActiveSceneName() == PlainSceneName(OnlineScene())) return;
    Log::Info("[ZoovantaNetworkManager] Client connected. Transitioning client to game scene: '" +
              OnlineScene() + "'");
    auto op = engine::SceneManager::LoadSceneAsync(OnlineScene(), engine::LoadSceneMode::Single);
    BeginClientSceneChange(op, PlainSceneName(OnlineScene()));
}

void ZoovantaNetworkManager::OnClientDisconnect() {
    // The flag is read and cleared at once, so one announcement covers one disconnect. After
    // SetExpectingDisconnect the event carries true and WasUnexpectedDisconnect is false; a second
    // disconnect without a new announcement gives false and true. Both flags are settled before
    // the event, so subscribers can read them.
    const bool expected = IsExpectingDisconnect;
    IsExpectingDisconnect = false;
    WasUnexpectedDisconnect = !expected;
    OnClientDisconnectedEvent().Invoke(expected);
    const std::string active = ActiveSceneName();
    // A connection lost while still in the menu ends here, without a reload and without marking a
    // return from the game.
    if (active == PlainSceneName(OfflineScene())) return;
    IsReturningFromGame = true;
    Log::Info("[ZoovantaNetworkManager] Client disconnected while in scene '" + active +
              "'. Returning to offline scene: '" + OfflineScene() + "'");
    engine::SceneManager::LoadSceneAsync(OfflineScene(), engine::LoadSceneMode::Single);
}

void ZoovantaNetworkManager::OnSceneLoaded(engine::Scene& scene, engine::LoadSceneMode) {
    if (server().isActive() || client().isActive()) return;
    // This also ends the redirect below: the menu scene it loads arrives here again and must not
    // trigger another load.
    if (scene.name() == PlainSceneName(OfflineScene())) return;
    Log::Info("[ZoovantaNetworkManager] Scene '" + scene.name() +
              "' loaded while client is disconnected. Redirecting to offline scene: '" +
              OfflineScene() + "'");
    IsReturningFromGame = true;
    engine::SceneManager::LoadSceneAsync(OfflineScene(), engine::LoadSceneMode::Single);
}

bool ZoovantaNetworkManager::StartDedicatedServerOnly() {
    if (!StartServer()) return false;
    // The room is made only once the server has started. kLocalRoomId has to remain a parseable
    // id, because the parsed value is dereferenced directly.
    Matchmaker::Instance().CreateLocalDebugMatch(
        kGameScene, *engine::Guid::TryParse(SupabaseAuthenticator::kLocalRoomId));
    return true;
}

void ZoovantaNetworkManager::ConnectAsClient() {
    // The address must be set before StartClient.
    networkAddress = kLoopbackHost;
    StartClient();
}

void ZoovantaNetworkManager::NextBotType() {
    const auto& types = bots::BotController::KnownBotTypes;
    auto it = std::find(types.begin(), types.end(), localBotType);
    // The iterator advances only when the type was found. In a list a, b, c, type b moves to c, c
    // steps to the end and wraps to a, and an unknown type goes to a without stepping past the
    // end.
    if (it == types.end() || ++it == types.end()) it = types.begin();
    localBotType = *it;
}

bool ZoovantaNetworkManager::ShowsLocalTestPanel() {
    return localTestMode && !server().isActive() && !client().isActive();
}

void DestroyIfPlatform::Start() {
    if (destroyIfServer) {
        net::NetworkManager* manager = nullptr;
        for (auto* candidate : engine::FindObjectsOfType<net::NetworkManager>()) {
            manager = candidate;
            break;
        }
        // The mode is read once, at Start, so the server must already be running by then. Only
        // ServerOnly counts; a process that also runs a client does not match.
        if (manager != nullptr && manager->mode() == net::NetworkManagerMode::ServerOnly) {
            engine::Destroy(&gameObject());
            return;
        }
    }
    if (destroyIfClient) engine::Destroy(&gameObject());
}

}  // namespace zoo::hosting
