/*
 * Runs one room's match on the server and shows its milestones on the clients. Start hooks the
 * room's events; when both players have joined, their state objects are found or created and a
 * delayed coroutine turns matchActive on. From then on Update tracks lives, the regulation timer
 * and overtime, and ends in DeclareWinner, which clears matchActive, starts the recording and
 * upload, and schedules the room's end. The Rpc and Target methods send by name, and the Client
 * handlers registered under the same names pass the news to MatchHooks.
 */
#include "match/game_manager.h"
#include "match/match_timer.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/guid.h"
#include "engine/log.h"
#include "engine/net_roles.h"
#include "engine/scene.h"
#include "engine/templates.h"
#include "engine/time.h"
#include "match/animal_entity.h"
#include "match/battle_field.h"
#include "match/match_hooks.h"
#include "match/match_manager.h"
#include "match/player_api.h"
#include "net/network_client.h"
#include "net/network_connection.h"
#include "net/network_identity.h"
#include "net/network_manager.h"
#include "net/network_match.h"
#include "net/network_server.h"

namespace zoo::match {

namespace {
constexpr const char* kBothJoinedRpc = "GameManager.RpcOnBothPlayersJoined";
constexpr const char* kMatchEndedRpc = "GameManager.RpcMatchEnded";
constexpr const char* kDeclareWinnerRpc = "GameManager.RpcDeclareWinner";
constexpr const char* kReconnectedRpc = "GameManager.TargetOnPlayerReconnected";

int32_t RoundHalfEven(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}
}  // namespace

GameManager::GameManager() = default;
GameManager::~GameManager() = default;

// The function-local static is built on first use, so no other static's construction order
// matters. Entries are raw pointers, added in OnEnable and removed in OnDisable, so a disabled
// manager can't be found through GetInstance.
SceneIndex<GameManager, const engine::Scene*>& GameManager::Registry() {
    static SceneIndex<GameManager, const engine::Scene*> registry;
    return registry;
}

const std::vector<GameManager*>& GameManager::Instances() {
    return Registry().All();
}

GameManager* GameManager::GetInstance(const engine::Scene* scene) {
    const auto& list = Registry().InScene(scene);
    return list.empty() ? nullptr : list.front();
}

// The link repeats the scene search only when the scene or the registry version differs from what
// it remembers, which makes per-frame calls cheap.
GameManager* GameManager::GetInstance(const engine::Scene* scene, Link& link) {
    return link.Get(scene, Registry().version(),
                    [](const engine::Scene* s) { return GetInstance(s); });
}

// Each name must be the same constant that the matching send method uses, or the call would not
// reach its handler.
void GameManager::RegisterNetworkCalls() {
    RegisterClientRpc<&GameManager::ClientBothPlayersJoined>(kBothJoinedRpc);
    RegisterClientRpc<&GameManager::ClientMatchEnded>(kMatchEndedRpc);
    RegisterClientRpc<&GameManager::ClientDeclareWinner>(kDeclareWinnerRpc);
    RegisterTargetRpc<&GameManager::ClientPlayerReconnected>(kReconnectedRpc);
}

void GameManager::Awake() {}

void GameManager::OnEnable() {
    Registry().Add(this, gameObject().scene());
}

void GameManager::OnDisable() {
    Registry().Remove(this);
}

void GameManager::OnDestroy() {
    if (MatchManager* room = matchManager.get()) {
        room->onBothPlayersJoined.Unsubscribe(joinedToken_);
        room->onPlayerReconnected.Unsubscribe(reconnectToken_);
    }
}

// A netId of zero means the object has not been spawned, so the Rpc methods send nothing in that
// state.
bool GameManager::IsSpawnedOnServer() const {
    const net::NetworkIdentity* identity = netIdentity();
    return identity != nullptr && identity->server() != nullptr && identity->netId() != 0;
}

// Without a room the text is that of a default-constructed Guid, so callers still get a string.
std::string GameManager::RoomIdText() const {
    if (const MatchManager* room = matchManager.get()) return room->GetMatchGUID().ToString();
    return engine::Guid().ToString();
}

void GameManager::Start() {
    if (!engine::NetRoles::IsServerActive()) return;
    MatchManager* room = matchManager.get();
    if (room == nullptr) return;
    room->AssignNetworkMatch(gameObject());
    // The callbacks hold a Ref and look it up on each call instead of capturing this, so an event
    // raised after the manager is gone does nothing.
    engine::Ref<GameManager> self(this);
    joinedToken_ = room->onBothPlayersJoined.Subscribe([self] {
        if (GameManager* gm = self.get()) gm->OnBothPlayersJoined();
    });
    reconnectToken_ = room->onPlayerReconnected.Subscribe([self](const std::string& uuid) {
        if (GameManager* gm = self.get()) gm->OnPlayerReconnected(uuid);
    });
}

engine::Routine GameManager::ActivateAfterDelay() {
    co_await engine::WaitForSeconds(kActivationDelay);
    matchActive = true;
}

// The room is looked up after the wait, not before it, because it may disappear in the meantime.
engine::Routine GameManager::EndAfterDelay() {
    co_await engine::WaitForSeconds(kEndDelay);
    if (MatchManager* room = matchManager.get()) room->EndGame().Forget("[MatchManager] EndGame");
}

void GameManager::OnBothPlayersJoined() {
    matchActive = false;
    StartCoroutine(ActivateAfterDelay());
    MatchManager* room = matchManager.get();
    // Works on a copy of the id list, which is empty without a room. A player's position in it
    // becomes the team number below.
    const std::vector<std::string> joined =
        room != nullptr ? room->joinedPlayerUuids : std::vector<std::string>{};

    analytics = std::make_unique<MatchAnalytics>();
    analytics->matchId = RoomIdText();
    if (!joined.empty()) analytics->player0Uuid = joined[0];
    if (joined.size() > 1) analytics->player1Uuid = joined[1];
    engine::Log::Info("[Analytics] Initialized session for match " + analytics->matchId +
                      ", player0=" + analytics->player0Uuid.value_or("") +
                      ", player1=" + analytics->player1Uuid.value_or(""));

    engine::Scene* scene = gameObject().scene();
    for (size_t i = 0; i < joined.size(); ++i) {
        const std::string& uuid = joined[i];
        net::NetworkConnectionToClient* conn = PlayerAPI::FindConnectionFor(uuid, scene);
        // A state object already in the scene is kept: its profile is fetched again and its
        // animals are resent, but nothing new is spawned and its team stays as it is.
        if (PlayerAPI* existing = PlayerAPI::FindInScene(scene, uuid)) {
            existing->FetchProfileAsync();
            if (conn != nullptr) existing->SyncAnimalsToOwner(conn);
            continue;
        }
        if (playerAPI.empty()) continue;
        engine::GameObject* copy = engine::Instantiate(playerAPI, engine::Vec3{}, 0.0f, scene);
        if (copy == nullptr) continue;
        PlayerAPI* api = copy->GetComponent<PlayerAPI>();
        if (api != nullptr) {
            // Id and team are filled in before the profile fetch, the bot seating and Spawn, so
            // each of these finds an object that knows its player.
            api->playerUuid = uuid;
            api->team = static_cast<int32_t>(i);
            api->FetchProfileAsync();
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test.
            if (uuid.rfind("bot_", 0) == 0) MatchHooks::Hosting().SeatBot(*api, uuid);
        }
        if (room != nullptr && copy->GetComponent<net::NetworkMatch>() != nullptr)
            room->AssignNetworkMatch(*copy);
        if (net::NetworkServer* server = net::NetworkServer::active()) server->Spawn(*copy);
        if (api != nullptr && conn != nullptr) api->SyncAnimalsToOwner(conn);
    }
    RpcOnBothPlayersJoined();
}

// Without a state object nothing happens. Without a connection the profile is still fetched, but
// there is nobody to send the animals or the notice to.
void GameManager::OnPlayerReconnected(const std::string& uuid) {
    const engine::Scene* scene = gameObject().scene();
    PlayerAPI* api = PlayerAPI::FindInScene(scene, uuid);
    if (api == nullptr) return;
    net::NetworkConnectionToClient* conn = PlayerAPI::FindConnectionFor(uuid, scene);
    api->FetchProfileAsync();
    if (conn == nullptr) return;
    api->SyncAnimalsToOwner(conn);
    TargetOnPlayerReconnected(conn);
}

// Each frame first notes who lost lives, then advances regulation or overtime, then checks for a
// knockout. It does nothing until both teams have a player.
void GameManager::Update() {
    if (!matchActive || !engine::NetRoles::IsServerActive()) return;
    // The players are looked up again only when the registry changed (or a team did).
    Players players = playersLink_.Get(
        gameObject().scene(), PlayerAPI::RegistryVersion(), [](const engine::Scene* scene) {
            return Players{PlayerAPI::FirstInScene(scene, 0), PlayerAPI::FirstInScene(scene, 1)};
        });
    PlayerAPI* p0 = players.team0;
    PlayerAPI* p1 = players.team1;
    // The cached pair is checked against the current team numbers, since a team can change on an
    // object that is already registered. On a mismatch the players are searched directly for this
    // frame.
    if ((p0 != nullptr && p0->team != 0) || (p1 != nullptr && p1->team != 1)) {
        p0 = PlayerAPI::FirstInScene(gameObject().scene(), 0);
        p1 = PlayerAPI::FirstInScene(gameObject().scene(), 1);
    }
    if (p0 == nullptr || p1 == nullptr) return;

    // Compares with the previous frame's lives; the first active frame only sets the baseline. The
    // result is fixed once found, and overtime's drain never counts, as it hits both teams alike.
    if (firstDamageTeam == -1 && !isOvertime) {
        if (!lastLives[0]) lastLives[0] = p0->lives;
        if (!lastLives[1]) lastLives[1] = p1->lives;
        if (p0->lives < *lastLives[0]) {
            firstDamageTeam = 0;
        } else if (p1->lives < *lastLives[1]) {
            firstDamageTeam = 1;
        }
    }
    lastLives[0] = p0->lives;
    lastLives[1] = p1->lives;

    const double dt = engine::Time::deltaTime();
    // The countdown runs in double so that small frame steps don't pile up float error.
    // shownTimer_ remembers the last value written here; it starts at -1, so the first frame takes
    // over matchTimer's starting value.
    if (!isOvertime) {
        // A timer set from outside (an authored start, a test) restarts the precise count.
        if (matchTimer.get() != shownTimer_) timeLeft_ = matchTimer.get();
        timeLeft_ -= dt;
        // Within the tolerance the timer snaps to exactly zero. There is no return on this path,
        // so the same frame goes on into overtime and its whole dt counts there.
        if (timeLeft_ <= kTimerTolerance) {
            timeLeft_ = 0.0;
            matchTimer = 0.0f;
            shownTimer_ = 0.0f;
            isOvertime = true;
        } else {
            matchTimer = static_cast<float>(timeLeft_);
            shownTimer_ = matchTimer.get();
            if (p0->lives <= 0 || p1->lives <= 0)
                DeclareWinner(p0, p1, p0->lives <= 0, p1->lives <= 0);
            return;
        }
    }
    overtimeAccumulator += dt;
    // Subtracting the interval instead of zeroing keeps the remainder: 1.02 s costs one life and
    // leaves 0.02 s. At most one life is taken per frame, so after a long frame the rest follows
    // in later ones.
    if (IntervalReached(overtimeAccumulator, kOvertimeLifeInterval)) {
        overtimeAccumulator -= kOvertimeLifeInterval;
        p0->lives = std::max(0, p0->lives - 1);
        p1->lives = std::max(0, p1->lives - 1);
    }
    // The drain can bring both players to zero in one frame, for example from one life each;
    // DeclareWinner then falls back on firstDamageTeam.
    if (p0->lives <= 0 || p1->lives <= 0) DeclareWinner(p0, p1, p0->lives <= 0, p1->lives <= 0);
}

// Going from 179.9 to 179.2 sends nothing, as both floor to 179; going on to 178.9 does.
bool GameManager::WholeSecondChanged(const float& held, const float& next) {
    return std::floor(held) != std::floor(next);
}

// Half the lives, kept within 20 to 30: 50 lives give 25, 10 give 20 and 80 give 30.
int32_t GameManager::WinnerTrophyChange(int32_t winnerLives) {
    return std::clamp(RoundHalfEven(winnerLives * 0.5), 20, 30);
}

// Three eighths of the winner's lives, kept within 15 to 25: 50 lives give 18.75, rounded to 19.
// The result is a positive magnitude.
int32_t GameManager::LoserTrophyChange(int32_t winnerLives) {
    return std::clamp(RoundHalfEven(winnerLives * 3 * 0.125), 15, 25);
}

void GameManager::DeclareWinner(PlayerAPI* p0, PlayerAPI* p1, bool p0KnockedOut,
                                bool p1KnockedOut) {
    if (BattleField* bf = BattleField::GetForScene(gameObject().scene())) {
        bf->StopPlay();
        for (int32_t t = 0; t < 2; ++t) {
            const BattleField::UnitList units = bf->GetAnimals(t);
            for (const auto& unit : units)
                if (AnimalEntity* u = unit.get()) u->SetEnabled(false);
        }
    }
    // Clearing matchActive makes Update return early from the next frame on, so it declares only
    // one result.
    matchActive = false;
    isMatchEnded = true;

    // -1 stands for a draw. In a double knockout the team that lost lives first loses; if neither
    // did in regulation, the draw stands.
    int32_t winnerTeam = -1;
    if (p0KnockedOut && p1KnockedOut) {
        if (firstDamageTeam == 0) winnerTeam = 1;
        if (firstDamageTeam == 1) winnerTeam = 0;
    } else if (p0KnockedOut) {
        winnerTeam = 1;
    } else if (p1KnockedOut) {
        winnerTeam = 0;
    }

    if (!engine::NetRoles::IsServerActive()) return;
    const std::string matchUuid = RoomIdText();
    // In a draw both ids stay empty and both trophy changes stay 0.
    std::optional<std::string> winnerId, loserId;
    int32_t winnerLives = 0, winnerChange = 0, loserChange = 0;
    if (winnerTeam != -1) {
        PlayerAPI* winner = winnerTeam == 0 ? p0 : p1;
        PlayerAPI* loser = winnerTeam == 0 ? p1 : p0;
        if (winner != nullptr) {
            winnerId = winner->playerUuid.get();
            winnerLives = winner->lives;
        }
        if (loser != nullptr) loserId = loser->playerUuid.get();
        winnerChange = WinnerTrophyChange(winnerLives);
        loserChange = LoserTrophyChange(winnerLives);
    }
    RecordMatchInDatabase(matchUuid, winnerId, loserId, winnerLives, winnerChange, loserChange);
    if (analytics) {
        // Set before the upload starts, because the upload task takes its MatchAnalytics by value.
        analytics->winnerTeam = winnerTeam;
        UploadAnalyticsAsync(matchUuid);
    }
    RpcDeclareWinner(winnerTeam, winnerChange, loserChange);
    StartCoroutine(EndAfterDelay());
}

void GameManager::RpcOnBothPlayersJoined() {
    if (IsSpawnedOnServer()) SendRpc(kBothJoinedRpc);
}

void GameManager::RpcMatchEnded() {
    if (IsSpawnedOnServer()) SendRpc(kMatchEndedRpc);
}

void GameManager::RpcDeclareWinner(int32_t winnerTeam, int32_t winnerTrophyChange,
                                   int32_t loserTrophyChange) {
    if (IsSpawnedOnServer())
        SendRpc(kDeclareWinnerRpc, winnerTeam, winnerTrophyChange, loserTrophyChange);
}

void GameManager::TargetOnPlayerReconnected(net::NetworkConnectionToClient* target) {
    if (IsSpawnedOnServer() && target != nullptr) SendTargetRpc(target, kReconnectedRpc);
}

void GameManager::ClientBothPlayersJoined() {
    engine::Log::Info("Joined!");
    MatchHooks::Presentation().HideLoadingScreen();
    MatchHooks::Presentation().ShowStartingCountdown();
    MatchHooks::Presentation().PlayActionMusic();
}

void GameManager::ClientMatchEnded() {
    engine::Log::Info("[GameManager] End Screen Shown (Stub)");
    MatchHooks::Presentation().FadeInLoadingScreen(0.15f, false,
                                                   std::string("Returning to lobby..."));
    // Only a pure client disconnects; a process that is also the server would cut off its own
    // match. The expected-disconnect flag is set first, so it is already in place when the
    // connection closes.
    if (engine::NetRoles::IsClientActive() && !engine::NetRoles::IsServerActive()) {
        MatchHooks::Hosting().SetExpectingDisconnect();
        // The manager, if there is one, stops the client; otherwise the active client is
        // disconnected directly.
        if (net::NetworkManager::singleton != nullptr) {
            net::NetworkManager::singleton->StopClient();
        } else if (net::NetworkClient* client = net::NetworkClient::active()) {
            client->Disconnect();
        }
    }
}

void GameManager::ClientDeclareWinner(int32_t winnerTeam, int32_t winnerTrophyChange,
                                      int32_t loserTrophyChange) {
    MatchHooks::Presentation().ShowEndGame(winnerTeam, winnerTrophyChange, loserTrophyChange);
}

void GameManager::ClientPlayerReconnected() {
    MatchHooks::Presentation().HideLoadingScreen();
}

}  // namespace zoo::match
