#include "match/game_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "backend/supabase.h"
#include "backend/supabase_database.h"
#include "backend/supabase_storage.h"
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

bool GameManager::IsSpawnedOnServer() const {
    const net::NetworkIdentity* identity = netIdentity();
    return identity != nullptr && identity->server() != nullptr && identity->netId() != 0;
}

std::string GameManager::RoomIdText() const {
    if (const MatchManager* room = matchManager.get()) return room->GetMatchGUID().ToString();
    return engine::Guid().ToString();
}

void GameManager::Start() {
    if (!engine::NetRoles::IsServerActive()) return;
    MatchManager* room = matchManager.get();
    if (room == nullptr) return;
    room->AssignNetworkMatch(gameObject());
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

engine::Routine GameManager::EndAfterDelay() {
    co_await engine::WaitForSeconds(kEndDelay);
    if (MatchManager* room = matchManager.get()) room->EndGame().Forget("[MatchManager] EndGame");
}

void GameManager::OnBothPlayersJoined() {
    matchActive = false;
    StartCoroutine(ActivateAfterDelay());
    MatchManager* room = matchManager.get();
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
        net::NetworkConnectionToClient* conn = PlayerAPI::FindConnectionFor(uuid);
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
            api->playerUuid = uuid;
            api->team = static_cast<int32_t>(i);
            api->FetchProfileAsync();
            if (uuid.rfind("bot_", 0) == 0)
                MatchHooks::Call(MatchHooks::addBotController, *api, uuid);
        }
        if (room != nullptr && copy->GetComponent<net::NetworkMatch>() != nullptr)
            room->AssignNetworkMatch(*copy);
        if (net::NetworkServer* server = net::NetworkServer::active()) server->Spawn(*copy);
        if (api != nullptr && conn != nullptr) api->SyncAnimalsToOwner(conn);
    }
    RpcOnBothPlayersJoined();
}

void GameManager::OnPlayerReconnected(const std::string& uuid) {
    PlayerAPI* api = PlayerAPI::FindInScene(gameObject().scene(), uuid);
    if (api == nullptr) return;
    net::NetworkConnectionToClient* conn = PlayerAPI::FindConnectionFor(uuid);
    api->FetchProfileAsync();
    if (conn == nullptr) return;
    api->SyncAnimalsToOwner(conn);
    TargetOnPlayerReconnected(conn);
}

void GameManager::Update() {
    if (!engine::NetRoles::IsServerActive() || !matchActive) return;
    const engine::Scene* scene = gameObject().scene();
    PlayerAPI* p0 = PlayerAPI::FirstInScene(scene, 0);
    PlayerAPI* p1 = PlayerAPI::FirstInScene(scene, 1);
    if (p0 == nullptr || p1 == nullptr) return;

    if (firstDamageTeam == -1 && !isOvertime) {
        if (lastLives.count(0) == 0) lastLives[0] = p0->lives;
        if (lastLives.count(1) == 0) lastLives[1] = p1->lives;
        if (p0->lives < lastLives[0]) {
            firstDamageTeam = 0;
        } else if (p1->lives < lastLives[1]) {
            firstDamageTeam = 1;
        }
    }
    lastLives[0] = p0->lives;
    lastLives[1] = p1->lives;

    const float dt = engine::Time::deltaTime();
    if (!isOvertime) {
        matchTimer = matchTimer - dt;
        if (matchTimer <= 0.0f) {
            matchTimer = 0.0f;
            isOvertime = true;
        } else {
            if (p0->lives <= 0 || p1->lives <= 0)
                DeclareWinner(p0, p1, p0->lives <= 0, p1->lives <= 0);
            return;
        }
    }
    overtimeAccumulator += dt;
    if (overtimeAccumulator >= 1.0f) {
        overtimeAccumulator -= 1.0f;
        p0->lives = std::max(0, p0->lives - 1);
        p1->lives = std::max(0, p1->lives - 1);
    }
    if (p0->lives <= 0 || p1->lives <= 0) DeclareWinner(p0, p1, p0->lives <= 0, p1->lives <= 0);
}

int32_t GameManager::WinnerTrophyChange(int32_t winnerLives) {
    return std::clamp(RoundHalfEven(winnerLives * 0.5), 20, 30);
}

int32_t GameManager::LoserTrophyChange(int32_t winnerLives) {
    return std::clamp(RoundHalfEven(winnerLives * 3 * 0.125), 15, 25);
}

void GameManager::DeclareWinner(PlayerAPI* p0, PlayerAPI* p1, bool p0KnockedOut,
                                bool p1KnockedOut) {
    if (BattleField* bf = BattleField::GetForScene(gameObject().scene())) {
        for (int32_t t = 0; t < 2; ++t) {
            const BattleField::UnitList units = bf->GetAnimals(t);
            for (const auto& unit : units)
                if (AnimalEntity* u = unit.get()) u->SetEnabled(false);
        }
    }
    matchActive = false;
    isMatchEnded = true;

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
        analytics->winnerTeam = winnerTeam;
        UploadAnalyticsAsync(matchUuid);
    }
    RpcDeclareWinner(winnerTeam, winnerChange, loserChange);
    StartCoroutine(EndAfterDelay());
}

GameManager::GameManagerProfileData GameManager::GameManagerProfileData::FromJson(
    const platform::Json& json) {
    GameManagerProfileData data;
    if (!json.is_object()) return data;
    auto it = json.find("trophies");
    if (it == json.end() || !it->is_number_integer())
        throw std::runtime_error("profile row without a trophy count");
    data.trophies = it->get<int32_t>();
    return data;
}

engine::Event<const GameManager::MatchResult&>& GameManager::OnMatchResult() {
    static engine::Event<const MatchResult&> event;
    return event;
}

bool GameManager::IsHumanPlayer(const std::optional<std::string>& uuid) {
    return uuid && !uuid->empty() && uuid->rfind("bot_", 0) != 0 && uuid->rfind("local_", 0) != 0;
}

void GameManager::RecordMatchInDatabase(const std::string& matchUuid,
                                        const std::optional<std::string>& winnerUuid,
                                        const std::optional<std::string>& loserUuid,
                                        int32_t winnerLives, int32_t winnerTrophyChange,
                                        int32_t loserTrophyChange) {
    MatchResult result{matchUuid,   winnerUuid,         loserUuid,
                       winnerLives, winnerTrophyChange, loserTrophyChange};
    OnMatchResult().Invoke(result);
    RecordMatch(std::move(result)).Forget("[GameManager] RecordMatchInDatabase");
}

namespace {

/// Reads the player's count and stores it moved by `delta`, never below 0. Without a row read
/// nothing is stored: an absolute count from a guessed old value would corrupt the row.
engine::Task<void> ApplyTrophies(std::string uuid, int32_t delta, const char* role) {
    backend::Supabase* root = backend::Supabase::Instance();
    if (root == nullptr) throw std::runtime_error("No Supabase instance available");
    auto reading = root->From("profiles")
                       .Eq("id", uuid)
                       .Single()
                       .Execute<GameManager::GameManagerProfileData>();
    std::optional<GameManager::GameManagerProfileData> row = co_await reading;
    if (!row) throw std::runtime_error("no profile row could be read");
    const int32_t before = row->trophies;
    const int32_t after = std::max(0, before + delta);
    platform::Json body = platform::Json::object();
    body["trophies"] = after;
    auto writing = root->From("profiles").Eq("id", uuid).Update(body);
    // A refused write must not be logged as a change.
    if (!co_await writing) throw std::runtime_error("the trophy count was not stored");
    engine::Log::Info("[GameManager] Updated {} {} trophies: {} -> {} ({}{})", role, uuid, before,
                      after, delta >= 0 ? "+" : "-", std::abs(delta));
}

platform::Json IdOrNull(const std::optional<std::string>& uuid, bool human) {
    return human ? platform::Json(*uuid) : platform::Json(nullptr);
}

}  // namespace

engine::Task<void> GameManager::RecordMatch(MatchResult r) {
    const std::string winnerText = r.winnerUuid.value_or("");
    const std::string loserText = r.loserUuid.value_or("");
    if (MatchHooks::IsLocalTestMode()) {
        engine::Log::Info(
            "[GameManager] Local Test Mode: Skipping database match recording. Winner: {}, "
            "Loser: {}, Lives left: {}",
            winnerText, loserText, r.winnerLives);
        co_return;
    }
    const bool winnerHuman = IsHumanPlayer(r.winnerUuid);
    const bool loserHuman = IsHumanPlayer(r.loserUuid);
    if (winnerHuman && r.winnerTrophyChange >= 1) {
        try {
            auto applying = ApplyTrophies(*r.winnerUuid, r.winnerTrophyChange, "winner");
            co_await applying;
        } catch (const std::exception& ex) {
            engine::Log::Error("[GameManager] Failed to update winner " + *r.winnerUuid +
                               " trophies: " + ex.what());
        }
    }
    if (loserHuman && r.loserTrophyChange > 0) {
        try {
            auto applying = ApplyTrophies(*r.loserUuid, -r.loserTrophyChange, "loser");
            co_await applying;
        } catch (const std::exception& ex) {
            engine::Log::Error("[GameManager] Failed to update loser " + *r.loserUuid +
                               " trophies: " + ex.what());
        }
    }
    if (!winnerHuman && !loserHuman) co_return;
    try {
        backend::Supabase* root = backend::Supabase::Instance();
        if (root == nullptr) throw std::runtime_error("No Supabase instance available");
        platform::Json row = platform::Json::object();
        row["match_uuid"] = r.matchUuid;
        row["winner"] = IdOrNull(r.winnerUuid, winnerHuman);
        row["loser"] = IdOrNull(r.loserUuid, loserHuman);
        row["winner_lives"] = r.winnerLives;
        auto inserting = root->From("matches").Insert(row);
        if (!co_await inserting) throw std::runtime_error("the row was not stored");
        engine::Log::Info(
            "[GameManager] Match {} recorded in database. Winner: {}, Loser: {}, Lives left: {}",
            r.matchUuid, winnerText, loserText, r.winnerLives);
    } catch (const std::exception& ex) {
        engine::Log::Error("[GameManager] Failed to record match " + r.matchUuid +
                           " in matches table: " + ex.what());
    }
}

void GameManager::UploadAnalyticsAsync(const std::string& matchUuid) {
    if (!analytics) return;
    UploadAnalytics(engine::Ref<GameManager>(this), matchUuid, *analytics)
        .Forget("[Analytics] UploadAnalyticsAsync");
}

engine::Task<void> GameManager::UploadAnalytics(engine::Ref<GameManager> self,
                                                std::string matchUuid, MatchAnalytics snapshot) {
    if (MatchHooks::IsLocalTestMode()) {
        engine::Log::Info("[Analytics] Local Test Mode: Skipping upload. Payload:\n" +
                          snapshot.Serialize());
        co_return;
    }
    try {
        backend::Supabase* root = backend::Supabase::Instance();
        if (root == nullptr) throw std::runtime_error("No Supabase instance available");
        // An existing bucket answers with an error; the upload goes on regardless.
        auto creating = root->Storage().CreateBucket(kAnalyticsBucket, true);
        co_await creating;
        // Events recorded meanwhile belong in the file; the snapshot covers an unloaded room.
        if (GameManager* gm = self.get(); gm != nullptr && gm->analytics) snapshot = *gm->analytics;
        const std::string bytes = snapshot.Compress();
        const std::string fileName = matchUuid + ".json.gz";
        engine::Log::Info(
            "[Analytics] Serialized and compressed analytics to GZIP format ({} bytes)",
            bytes.size());
        auto uploading = root->Storage()
                             .From(kAnalyticsBucket)
                             .Upload(fileName, bytes, "application/gzip", true);
        const bool uploaded = co_await uploading;
        if (uploaded) {
            engine::Log::Info(
                "[Analytics] Successfully uploaded match analytics payload to match-analytics "
                "bucket as " +
                fileName);
        } else {
            engine::Log::Error("[Analytics] Failed to upload match analytics payload to bucket.");
        }
    } catch (const std::exception& ex) {
        engine::Log::Error(
            std::string("[Analytics] Failed to serialize or upload match analytics: ") + ex.what());
    }
}

namespace {
bool AnalyticsGuard(const char* signature) {
    return engine::ServerOnlyGuard::Check(signature);
}
}  // namespace

void GameManager::RecordReceive(int32_t team, int32_t animalId, int32_t slot) {
    if (!AnalyticsGuard("void GameManager::RecordReceive(int, int, int)") || !analytics) return;
    analytics->AddEvent(0, matchTimer, team, animalId, slot);
}

void GameManager::RecordMerge(int32_t team, int32_t slot1, int32_t slot2) {
    if (!AnalyticsGuard("void GameManager::RecordMerge(int, int, int)") || !analytics) return;
    analytics->AddEvent(1, matchTimer, team, slot1, slot2);
}

void GameManager::RecordDeploy(int32_t team, int32_t slotIndex, engine::Vec2Int pos) {
    if (!AnalyticsGuard("void GameManager::RecordDeploy(int, int, Vector2Int)") || !analytics)
        return;
    analytics->AddEvent(2, matchTimer, team, slotIndex, pos.x, pos.y);
}

void GameManager::RecordShovel(int32_t team, engine::Vec2Int pos) {
    if (!AnalyticsGuard("void GameManager::RecordShovel(int, Vector2Int)") || !analytics) return;
    analytics->AddEvent(3, matchTimer, team, pos.x, pos.y);
}

void GameManager::RecordEmote(int32_t team, const std::optional<std::string>& emoteName) {
    if (!AnalyticsGuard("void GameManager::RecordEmote(int, string)") || !analytics) return;
    MatchAnalytics::Arg arg;
    if (emoteName) arg = *emoteName;
    analytics->AddEvent(4, matchTimer, team, arg);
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
    MatchHooks::Call(MatchHooks::hideLoadingScreen);
    MatchHooks::Call(MatchHooks::showStartingCountdown);
    MatchHooks::Call(MatchHooks::playActionMusic);
}

void GameManager::ClientMatchEnded() {
    engine::Log::Info("[GameManager] End Screen Shown (Stub)");
    MatchHooks::Call(MatchHooks::fadeInLoadingScreen, 0.15f, false,
                     std::string("Returning to lobby..."));
    if (engine::NetRoles::IsClientActive() && !engine::NetRoles::IsServerActive()) {
        MatchHooks::Call(MatchHooks::setExpectingDisconnect);
        if (net::NetworkManager::singleton != nullptr) {
            net::NetworkManager::singleton->StopClient();
        } else if (net::NetworkClient* client = net::NetworkClient::active()) {
            client->Disconnect();
        }
    }
}

void GameManager::ClientDeclareWinner(int32_t winnerTeam, int32_t winnerTrophyChange,
                                      int32_t loserTrophyChange) {
    MatchHooks::Call(MatchHooks::showEndGame, winnerTeam, winnerTrophyChange, loserTrophyChange);
}

void GameManager::ClientPlayerReconnected() {
    MatchHooks::Call(MatchHooks::hideLoadingScreen);
}

}  // namespace zoo::match
