/*
 * Keeps a pool of game rooms, each an additively loaded scene tied to a match id, and registers
 * them with the room store. `CreateMatchBatch` starts two independent paths per room: a row that
 * `SubmitBatch` sends to the store, and a coroutine that binds the loaded scene to the id. Rows
 * from a failed send return to `_pendingMatches`, where `ResubmitPendingRows` picks them up.
 * `CheckAndReplenishRooms` asks the store how many rooms are open and repeats the last batch's
 * scene and host when few are left. After `StopAddingRooms` no further pool check starts and
 * failed rows are dropped.
 */
#include "hosting/matchmaker.h"

#include <functional>
#include <limits>
#include <stdexcept>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "hosting/environment.h"
#include "hosting/room_store_protocol.h"
#include "hosting/zoovanta_network_manager.h"
#include "match/match_manager.h"
#include "match/room_store.h"
#include "net/network_identity.h"
#include "net/network_match.h"
#include "net/network_server.h"

namespace zoo::hosting {

using engine::Log;

// Tries the remembered object, then a search, and creates one only when both find nothing. A
// created object is not stored here; `Awake` does that.
Matchmaker& Matchmaker::Instance() {
    if (auto* kept = _instance.get()) return *kept;
    if (auto* found = engine::FindObjectOfType<Matchmaker>(true)) {
        _instance = engine::Ref<Matchmaker>(found);
        return *found;
    }
    auto* object = engine::GameObject::Create("Matchmaker");
    return *object->AddComponent<Matchmaker>();
}

void Matchmaker::Awake() {
    // The first one stays: a second `Matchmaker` does not replace an instance that still exists.
    if (!_instance) _instance = engine::Ref<Matchmaker>(this);
}

void Matchmaker::OnDestroy() {
    // A surplus copy being destroyed must not clear the reference to the one in use.
    if (_instance.SameTarget(this)) _instance = {};
}

void Matchmaker::CreateMatchBatch(const std::string& sceneName, const std::string& hostIp,
                                  int32_t count) {
    // Remembered so that `CheckAndReplenishRooms` can order the same kind of batch later; until
    // this has run, that check does nothing.
    _cachedSceneName = sceneName;
    _cachedHostIp = hostIp;
    for (int32_t i = 0; i < count; ++i) {
        const engine::Guid matchId = engine::Guid::NewGuid();
        platform::Json row = platform::Json::object();
        row["IP_ADDRESS"] = FormatIpWithPort(hostIp);
        row["gameID"] = matchId.ToString();
        row["STATE"] = "0";
        row["PLAYER1"] = nullptr;
        row["PLAYER2"] = nullptr;
        // Two sets follow the room separately: this one until the store accepts the row or the row
        // is given up, `_loading` until the scene has loaded.
        _unregistered.insert(matchId.ToString());
        _loading.insert(matchId);
        _pendingMatches.push_back(std::move(row));
        // Additive loading keeps the other rooms running, and a physics world of its own keeps
        // their bodies from touching.
        auto op = engine::SceneManager::LoadSceneAsync(sceneName, engine::LoadSceneMode::Additive,
                                                       engine::LocalPhysicsMode::Physics2D);
        StartCoroutine(WaitForSceneLoad(op, matchId));
    }
    // Called after the loop so that the whole batch travels in one request. It does not wait for
    // the scenes to load.
    SubmitBatch().Forget("[Matchmaker] SubmitBatch");
}

// Makes a room with a given id but no row, so the store never hears of it. It is not entered in
// `_loading` either, and the later erase simply finds nothing.
void Matchmaker::CreateLocalDebugMatch(const std::string& sceneName, const engine::Guid& matchId) {
    _cachedSceneName = sceneName;
    _cachedHostIp = ZoovantaNetworkManager::kLoopbackHost;
    auto op = engine::SceneManager::LoadSceneAsync(sceneName, engine::LoadSceneMode::Additive,
                                                   engine::LocalPhysicsMode::Physics2D);
    StartCoroutine(WaitForSceneLoad(op, matchId));
}

engine::Task<void> Matchmaker::SubmitBatch() {
    if (_pendingMatches.empty()) co_return;
    // The rows leave the member before the wait below. A batch added meanwhile gets its own
    // request, and no row is sent by two calls at once.
    std::vector<platform::Json> rows = std::move(_pendingMatches);
    _pendingMatches.clear();
    std::string failure;
    try {
        auto sending = match::RoomStore::Send(RegisterBatchBody(rows));
        backend::SupabaseResponse<> reply = co_await sending;
        if (reply.Success()) {
            Log::Info("[Matchmaker] Successfully batched " + std::to_string(rows.size()) +
                      " matches to Redis via server-match.");
            for (const platform::Json& row : rows) _unregistered.erase(row.value("gameID", ""));
        } else {
            failure = reply.ErrorForLog();
        }
    } catch (const std::exception& error) {
        failure = error.what();
        if (failure.empty()) failure = "unknown error";
    }
    if (failure.empty()) co_return;
    Log::Error("[Matchmaker] Failed to submit batch: " + failure);
    // `StopAddingRooms` may have run during the wait. It could clear only the rows still in
    // `_pendingMatches`, so those in flight are dropped here.
    if (_stopped) {
        // Going away: rooms the store does not hold need no release either.
        for (const platform::Json& row : rows) _unregistered.erase(row.value("gameID", ""));
        co_return;
    }
    // Rooms nobody can reach are useless: keep their rows for the next heartbeat.
    _pendingMatches.insert(_pendingMatches.begin(), rows.begin(), rows.end());
    Log::Warning("[Matchmaker] Keeping " + std::to_string(_pendingMatches.size()) +
                 " unregistered rooms; they are sent again with the next heartbeat.");
}

void Matchmaker::ResubmitPendingRows() {
    if (_pendingMatches.empty()) return;
    Log::Info("[Matchmaker] Registering " + std::to_string(_pendingMatches.size()) +
              " rooms again after a failed batch.");
    SubmitBatch().Forget("[Matchmaker] SubmitBatch");
}

void Matchmaker::StopAddingRooms() {
    _stopped = true;
    // Rows still waiting were never accepted by the store, so their ids are forgotten together
    // with them.
    for (const platform::Json& row : _pendingMatches) _unregistered.erase(row.value("gameID", ""));
    _pendingMatches.clear();
}

engine::Task<void> Matchmaker::CheckAndReplenishRooms() {
    if (_stopped || _cachedSceneName.empty() || _cachedHostIp.empty()) co_return;
    // The check waits for a reply, so a second call can arrive meanwhile. Without the flag both
    // could see the same low count and each add a batch.
    if (_isCheckingPool) co_return;
    _isCheckingPool = true;
    try {
        auto asking = match::RoomStore::Send(GetOpenRoomCountBody());
        backend::SupabaseResponse<> reply = co_await asking;
        if (reply.Success() && !reply.Result.empty()) {
            platform::Json counts = platform::Json::parse(reply.Result);
            // A null reply, or an object without "openRooms", counts as no open rooms and leads to
            // a new batch. A failed or empty reply changes nothing.
            int32_t open = 0;
            if (!counts.is_null()) {
                if (!counts.is_object()) throw std::runtime_error("the reply is not an object");
                for (const auto& [key, value] : counts.items()) {
                    // Each value is checked, not just "openRooms", so one bad entry rejects the
                    // whole reply. 3000000000 is an integer but exceeds 32 bits and is refused
                    // instead of being cut down.
                    if (!value.is_number_integer() ||
                        value.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                        value.get<int64_t>() > std::numeric_limits<int32_t>::max()) {
                        throw std::runtime_error("\"" + key + "\" is not a 32-bit integer");
                    }
                }
                if (counts.contains("openRooms")) open = counts["openRooms"].get<int32_t>();
            }
            Log::Info("[Matchmaker] Current open rooms in Redis: " + std::to_string(open));
            // The mark itself still triggers: with the numbers in the log text, 2 open rooms lead
            // to 5 more, while 3 add none.
            if (open <= kLowWaterMark) {
                if (ZoovantaNetworkManager::IsLocalTestMode()) {
                    // A local server must not put loopback rooms into a real store.
                    Log::Info("[Matchmaker] Local Test Mode: not adding rooms.");
                } else {
                    Log::Info("[Matchmaker] Low on rooms (<= 2). Creating 5 more.");
                    CreateMatchBatch(_cachedSceneName, _cachedHostIp, kBatchSize);
                }
            }
        }
    } catch (const std::exception& error) {
        Log::Error(std::string("[Matchmaker] Failed to check and replenish rooms: ") +
                   error.what());
    }
    // Stands after the catch so that a failed check also releases the flag; otherwise later checks
    // would return at once.
    _isCheckingPool = false;
}

std::string Matchmaker::FormatIpWithPort(const std::string& ip) {
    // A text with a colon is taken to carry its port already: "host:80" comes back unchanged, and
    // so does an IPv6 address.
    if (ip.empty() || ip.find(':') != std::string::npos) return ip;
    // The public port goes first because it can differ from the port the process itself listens
    // on.
    if (auto port = Environment::GetFirst({"public_port", "PUBLIC_PORT"})) {
        return ip + ":" + *port;
    }
    auto* manager = net::NetworkManager::singleton;
    if (manager != nullptr && manager->transport.kind == net::TransportSettings::Kind::WebSocket) {
        // A running server reports the port it really uses; before the start only the configured
        // one is known.
        uint16_t port =
            manager->server().isActive() ? manager->server().port() : manager->transport.port;
        return ip + ":" + std::to_string(port);
    }
    return ip;
}

// Both parameters are taken by value because the coroutine goes on after its caller has returned.
engine::Routine Matchmaker::WaitForSceneLoad(engine::AsyncOperation op, engine::Guid matchId) {
    std::function<bool()> loaded = [op] { return op.isDone(); };
    co_await engine::WaitUntil(loaded);
    // Erased before the search, so the id leaves the set even when no free room is found.
    _loading.erase(matchId);
    auto unbound = [](engine::Scene* scene) -> match::MatchManager* {
        if (scene == nullptr || !scene->isLoaded()) return nullptr;
        for (auto* candidate : scene->FindObjectsOfType<match::MatchManager>(true)) {
            // An all-zero id marks a room that nobody has claimed. Skipping the others keeps one
            // room from being given to two matches.
            if (candidate->GetMatchGUID() == engine::Guid()) return candidate;
        }
        return nullptr;
    };
    // The scene this load made first: walking every room's scene per new room costs a full
    // server frame at a thousand rooms.
    engine::Scene* own = op.scene();
    // Index -1 stands for the load's own scene. With three scenes and the own one at index 2, the
    // order is own, 0, 1; the others serve as a fallback when the own scene has no free room.
    for (int i = -1; i < engine::SceneManager::sceneCount(); ++i) {
        engine::Scene* scene = i < 0 ? own : engine::SceneManager::GetSceneAt(i);
        if (i >= 0 && scene == own) continue;
        match::MatchManager* room = unbound(scene);
        if (room == nullptr) continue;
        room->SetMatchGUID(matchId);
        Log::Info("[Matchmaker] Assigned " + matchId.ToString() + " to MatchManager in scene " +
                  scene->name());
        net::NetworkServer* server = net::NetworkServer::active();
        for (auto* identity : scene->FindObjectsOfType<net::NetworkIdentity>(true)) {
            if (auto* visibility = identity->gameObject().GetComponent<net::NetworkMatch>()) {
                // The id is set before `Spawn`, so the object already belongs to its match when
                // the server takes it on.
                visibility->matchId = matchId;
            }
            // Without an active server the ids are still assigned, but nothing is spawned.
            if (server != nullptr) server->Spawn(identity->gameObject());
        }
        // One load claims one room; going on would give the same id to further free rooms.
        co_return;
    }
}

}  // namespace zoo::hosting
