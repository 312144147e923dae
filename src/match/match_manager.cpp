/*
 * Runs one match room, mostly on the server, from its first join to the unload of its scene.
 * AddPlayer seats users and fires the start event on the second join; RemovePlayer ignores a
 * leave, lets a started match play on, or resets the room. Until the start, StuckPlayerPoll
 * compares the room-store row with the joined list that AddPlayer fills, to free seats whose users
 * do not connect and to seat bots. The room needs its id bound before it is polled or steps its
 * physics. EndGame and ReleaseWithoutMatch both finish by deleting the store record and unloading
 * the scene.
 */
#include "match/match_manager.h"

#include <algorithm>
#include <exception>

#include "backend/write_retry.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/net_roles.h"
#include "engine/physics_scene_2d.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/time.h"
#include "match/game_manager.h"
#include "match/match_hooks.h"
#include "match/player_controller.h"
#include "match/room_store.h"
#include "net/network_connection.h"
#include "net/network_identity.h"
#include "net/network_manager.h"
#include "net/network_match.h"
#include "net/network_server.h"

namespace zoo::match {

namespace {

// Takes the first key present, upper case before lower. A value that is neither string nor null
// comes back as its JSON text, so the number 7 reads as "7".
std::optional<std::string> ReadText(const platform::Json& obj, const char* upper,
                                    const char* lower) {
    for (const char* key : {upper, lower}) {
        auto it = obj.find(key);
        if (it == obj.end()) continue;
        if (it->is_string()) return it->get<std::string>();
        // A null ends the search: with "PLAYER1" null and "player1" set, the result is still
        // nullopt.
        if (it->is_null()) return std::nullopt;
        return it->dump();
    }
    return std::nullopt;
}

bool BeginsWith(const std::string& s, const char* prefix) {
    // Searching backwards from position 0 can match at the start alone, so the rest of the string
    // is not scanned.
    return s.rfind(prefix, 0) == 0;
}

}  // namespace

// An empty result means the text was unreadable as an object; a missing or null key merely leaves
// its field empty, which the poll treats as a seat with nobody assigned.
std::optional<MatchManager::ServerRowData> MatchManager::ServerRowData::Parse(
    const std::string& text) {
    std::optional<platform::Json> parsed = platform::ParseJson(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const platform::Json& json = *parsed;
    ServerRowData row;
    row.PLAYER1 = ReadText(json, "PLAYER1", "player1");
    row.PLAYER2 = ReadText(json, "PLAYER2", "player2");
    row.STATE = ReadText(json, "STATE", "state");
    return row;
}

// The map is built on first use and handed out by reference, so callers add and erase entries
// directly.
std::unordered_map<engine::Guid, engine::Ref<MatchManager>>& MatchManager::ActiveMatches() {
    static std::unordered_map<engine::Guid, engine::Ref<MatchManager>> map;
    return map;
}

// An empty or malformed id gives the default Guid instead of an error, so a caller cannot tell an
// unbound room from a badly bound one by this value.
engine::Guid MatchManager::GetMatchGUID() const {
    if (matchID.empty()) return engine::Guid();
    return engine::Guid::TryParse(matchID).value_or(engine::Guid());
}

// Binds the room to its id and lists it, replacing an entry already held under the same guid. The
// id is appended to the object's current name, so a second call would append again.
void MatchManager::SetMatchGUID(const engine::Guid& guid) {
    matchID = guid.ToString();
    ActiveMatches()[guid] = this;
    gameObject().SetName(gameObject().name() + matchID);
}

void MatchManager::AssignNetworkMatch(engine::GameObject& target) const {
    auto* match = target.GetComponent<net::NetworkMatch>();
    // An existing component is reused, so calling this again for the same target just rewrites its
    // match id.
    if (match == nullptr) match = target.AddComponent<net::NetworkMatch>();
    match->matchId = GetMatchGUID();
}

bool MatchManager::HasJoined(const std::string& uuid) const {
    return std::find(joinedPlayerUuids.begin(), joinedPlayerUuids.end(), uuid) !=
           joinedPlayerUuids.end();
}

// Finds the connections by the uuid on their player object, so the new connection's controller
// must carry its uuid before AddPlayer runs. With connections 4, 9 and 12 for one user, 4 and 9
// are closed and two leaves are marked as superseded.
void MatchManager::CloseOlderConnections(const std::string& uuid) {
    net::NetworkServer* server = net::NetworkServer::active();
    // Without the empty check, players who have no uuid would all count as one user and close each
    // other's connections.
    if (server == nullptr || uuid.empty()) return;
    const engine::Scene* mine = gameObject().scene();
    std::vector<net::NetworkConnectionToClient*> same;
    for (const auto& [id, conn] : server->connections()) {
        if (conn->identity == nullptr || conn->identity->gameObject().scene() != mine) continue;
        auto* controller = conn->identity->gameObject().GetComponent<PlayerController>();
        if (controller != nullptr && controller->playerUuid.get() == uuid)
            same.push_back(conn.get());
    }
    if (same.size() < 2) return;
    // Connection ids only grow: the last one is the connection just admitted.
    same.pop_back();
    for (net::NetworkConnectionToClient* older : same) {
        engine::Log::Info(
            "[MatchManager] Player {} connected again to match {}; closing its older "
            "connection {}",
            uuid, matchID, older->connectionId);
        // Counted before the disconnect, so that RemovePlayer already sees the mark even if the
        // leave is reported from inside that call.
        supersededLeaves_ += 1;
        older->Disconnect();
    }
}

// Returns true when the user had already joined or when this join starts the match, and false for
// a first player who must wait or a new user after the start. A join with an empty uuid raises the
// count but is not listed, so it cannot be recognised as a return.
bool MatchManager::AddPlayer(const std::string& uuid) {
    CloseOlderConnections(uuid);
    if (HasJoined(uuid)) {
        engine::Log::Info("[MatchManager] Player " + uuid + " reconnected to match " + matchID);
        // Before the start there is no running match to bring the player back into, so the event
        // is held back.
        if (started) onPlayerReconnected.Invoke(uuid);
        return true;
    }
    playerCount += 1;
    if (!uuid.empty()) joinedPlayerUuids.push_back(uuid);
    if (playerCount < 2 || started) return false;
    // Set before the event fires, so handlers see a started match and a further join cannot fire
    // the start twice.
    started = true;
    engine::Log::Info("[MatchManager] Both players authenticated \u2014 match " + matchID +
                      " starting!");
    onBothPlayersJoined.Invoke();
    return true;
}

// Handles a leave by the room's stage: one from a superseded connection just uses up its mark, one
// after the start lowers the count, and one before the start resets the whole room.
void MatchManager::RemovePlayer() {
    if (supersededLeaves_ > 0) {
        // The player is still here on a newer connection.
        supersededLeaves_ -= 1;
        return;
    }
    playerCount -= 1;
    if (started) {
        // The match plays on to its result, so that a player can come back to it.
        if (playerCount <= 0)
            engine::Log::Info(
                "[MatchManager] Every player has left match {}; it plays on to its result for a "
                "player who comes back.",
                matchID);
        return;
    }
    engine::Log::Info("[MatchManager] Player left queue for match " + matchID +
                      ", resetting and restarting match room.");
    RestartMatch();
}

// Connections without a player object belong to no scene and are skipped. The matches are gathered
// first, so the closing loop does not walk the server's own table while connections drop out of
// it.
void MatchManager::CloseConnectionsInRoom(const net::CloseStatus& status) {
    net::NetworkServer* server = net::NetworkServer::active();
    if (server == nullptr) return;
    std::vector<net::NetworkConnectionToClient*> inRoom;
    engine::Scene* mine = gameObject().scene();
    for (const auto& [id, conn] : server->connections()) {
        if (conn->identity != nullptr && conn->identity->gameObject().scene() == mine)
            inRoom.push_back(conn.get());
    }
    for (auto* conn : inRoom) conn->Disconnect(status);
}

// Returns the room to its waiting state under the same id. Memory is reset at once, while the
// store write runs detached and may finish later.
void MatchManager::RestartMatch() {
    CloseConnectionsInRoom(net::CloseStatus{});
    playerCount = 0;
    supersededLeaves_ = 0;
    started = false;
    joinedPlayerUuids.clear();
    playerMissingTimers.clear();
    ClearPlayerSlot().Forget("[MatchManager] ClearPlayerSlot");
}

engine::Task<void> MatchManager::ClearPlayerSlot() {
    if (!engine::NetRoles::IsServerActive()) {
        engine::Log::Error("[MatchManager] ClearPlayerSlot called on client! Must be server-only.");
        co_return;
    }
    if (MatchHooks::IsLocalTestMode()) {
        engine::Log::Info("[MatchManager] Local Test Mode: Skipping ClearPlayerSlot.");
        co_return;
    }
    // Copied before the wait: after it the code touches locals alone, so the reply can still be
    // logged if the room has been destroyed meanwhile.
    const std::string id = matchID;
    try {
        backend::SupabaseResponse<> reply = co_await RoomStore::Send(
            RoomStore::UpdateRoomSlotsBody(id, std::nullopt, std::nullopt));
        if (reply.Success()) {
            engine::Log::Info("[MatchManager] Match " + id + " reset to open state in Redis.");
        } else {
            engine::Log::Error("[MatchManager] Failed to clear player slot for match " + id +
                               " in Redis: " + reply.ErrorForLog());
        }
    } catch (const std::exception& ex) {
        // A failed write is logged and goes no further, since the detached caller has no one to
        // hand it to.
        engine::Log::Error(std::string("[MatchManager] Failed to clear player slot: ") + ex.what());
    }
}

// Client use, a failed reply, an empty reply and unreadable text all give nullopt. Exceptions from
// the send pass through to the caller, and StuckPlayerPoll catches them.
engine::Task<std::optional<MatchManager::ServerRowData>> MatchManager::FetchServerRow() {
    if (!engine::NetRoles::IsServerActive()) co_return std::nullopt;
    backend::SupabaseResponse<> reply =
        co_await RoomStore::Send(RoomStore::GetRoomStatusBody(matchID));
    if (!reply.Success() || reply.Result.empty()) co_return std::nullopt;
    co_return ServerRowData::Parse(reply.Result);
}

// Writes both seats together, and nullopt frees a seat. To change one seat, pass the other's
// present value too, as the poll does for PLAYER1.
engine::Task<void> MatchManager::UpdatePlayerSlots(std::optional<std::string> p1,
                                                   std::optional<std::string> p2) {
    if (!engine::NetRoles::IsServerActive()) {
        engine::Log::Error(
            "[MatchManager] UpdatePlayerSlots called on client! Slot updates must be server-only.");
        co_return;
    }
    const std::string id = matchID;
    try {
        backend::SupabaseResponse<> reply =
            co_await RoomStore::Send(RoomStore::UpdateRoomSlotsBody(id, p1, p2));
        if (reply.Success()) {
            engine::Log::Info("[MatchManager] Updated Redis slots on server: PLAYER1=" +
                              p1.value_or("null") + ", PLAYER2=" + p2.value_or("null"));
        } else {
            engine::Log::Error("[MatchManager] Failed to update player slots for match " + id +
                               " in Redis: " + reply.ErrorForLog());
        }
    } catch (const std::exception& ex) {
        engine::Log::Error(std::string("[MatchManager] Failed to update player slots: ") +
                           ex.what());
    }
}

// Checks the row every 3 seconds until the match starts, the room is released or PLAYER1 times
// out. Absence is counted in polls, not by the clock: eight misses make 24 seconds, under the
// 25-second limit, and the ninth makes 27 and acts. Polls whose fetch fails add nothing.
engine::Routine MatchManager::StuckPlayerPoll() {
    // The text of a default Guid marks a room that has no real id yet; such a room waits for a
    // later round.
    const std::string emptyId = engine::Guid().ToString();
    while (true) {
        co_await engine::WaitForSeconds(kPollInterval);
        if (started || released_) co_return;
        if (matchID.empty() || matchID == emptyId) continue;
        // A row still being registered would read as missing: nobody can be listed in it yet.
        if (!MatchHooks::Hosting().IsRoomRegistered(matchID)) continue;
        std::optional<ServerRowData> row;
        // Kept apart from the row, so that a fetch that threw is logged while one that merely
        // found no row passes quietly.
        std::optional<std::string> failure;
        try {
            row = co_await FetchServerRow();
        } catch (const std::exception& ex) {
            failure = ex.what();
        } catch (...) {
            failure = "unknown error";
        }
        if (failure) {
            engine::Log::Warning("[MatchManager] Failed to fetch server row: " + *failure);
            continue;
        }
        // The release is checked again because it can happen while the fetch is waiting, and a
        // released room must not be reset or seated.
        if (!row || released_) continue;
        if (row->PLAYER1 && !row->PLAYER1->empty()) {
            const std::string& p1 = *row->PLAYER1;
            if (HasJoined(p1)) {
                playerMissingTimers.erase(p1);
            } else {
                // A user not yet in the map starts at zero.
                float& missing = playerMissingTimers[p1];
                missing += kPollInterval;
                if (missing >= kMissingTimeout) {
                    engine::Log::Info("[MatchManager] PLAYER1 " + p1 +
                                      " failed to connect within timeout. Resetting room.");
                    // A missing PLAYER1 resets the entire room and closes its connections, whereas
                    // a missing PLAYER2 below loses just that seat and polling goes on.
                    RestartMatch();
                    co_return;
                }
            }
        }
        if (row->PLAYER2 && !row->PLAYER2->empty()) {
            const std::string p2 = *row->PLAYER2;
            if (!BeginsWith(p2, "bot_")) {
                if (HasJoined(p2)) {
                    playerMissingTimers.erase(p2);
                } else {
                    float& missing = playerMissingTimers[p2];
                    missing += kPollInterval;
                    if (missing >= kMissingTimeout) {
                        engine::Log::Info("[MatchManager] PLAYER2 " + p2 +
                                          " failed to connect within timeout. Clearing slot.");
                        playerMissingTimers.erase(p2);
                        // PLAYER1 is passed back as read, because a nullopt there would free that
                        // seat as well.
                        co_await UpdatePlayerSlots(row->PLAYER1, std::nullopt);
                    }
                }
            } else if (row->PLAYER1 && HasJoined(*row->PLAYER1) && !HasJoined(p2)) {
                engine::Log::Info("[MatchManager] PLAYER2 is bot '" + p2 +
                                  "' and PLAYER1 has joined. Adding bot player.");
                // A bot has no connection to announce it, so the poll seats it. With PLAYER1
                // already counted this is the second join, so the match starts inside this call;
                // the HasJoined test keeps later rounds from seating it again.
                AddPlayer(p2);
            }
        }
    }
}

void MatchManager::Awake() {
    engine::Scene* scene = gameObject().scene();
    if (scene == nullptr || !engine::NetRoles::IsServerActive()) return;
    const net::NetworkManager* manager = net::NetworkManager::singleton;
    if (manager == nullptr || manager->onlineScene.empty()) return;
    const std::string& online = manager->onlineScene;
    // A partial match counts too: with "Arena" configured, a scene named "Arena 2" is also taken
    // for the online scene.
    const bool isOnlineScene =
        scene->name() == online || scene->name().find(online) != std::string::npos;
    // Only additive copies with their own physics serve as rooms.
    if (isOnlineScene && !scene->hasOwnPhysics()) {
        engine::Log::Info("[MatchManager] Destroying duplicate online scene");
        engine::SceneManager::UnloadSceneAsync(scene);
    }
}

void MatchManager::Start() {
    // Local test mode leaves the store alone, as the skipped writes elsewhere show, so there is no
    // row to poll.
    if (engine::NetRoles::IsServerActive() && !MatchHooks::IsLocalTestMode()) {
        pollRunning_ = true;
        StartCoroutine(StuckPlayerPoll());
    }
}

// Steps the physics scene of a bound room. The server moves in fixed 0.05-second steps, while a
// client simulates on each fixed update.
void MatchManager::FixedUpdate() {
    engine::Scene* scene = gameObject().scene();
    if (scene == nullptr || !scene->IsValid() || matchID.empty()) return;
    engine::PhysicsScene2D* physics = scene->physics();
    if (physics == nullptr) return;
    if (engine::NetRoles::IsServerActive()) {
        physicsTimeAccumulator += engine::Time::fixedDeltaTime();
        // With a 0.02-second update, the sum reaches 0.06 on the third call: one step runs and
        // 0.01 is kept for the next.
        if (physicsTimeAccumulator < kPhysicsStep) return;
        // One room step per fixed step at most; the remainder carries over.
        physicsTimeAccumulator -= kPhysicsStep;
        // Simulate takes every body's position from its object first.
        physics->Simulate(kPhysicsStep);
    } else {
        physics->Simulate(engine::Time::fixedDeltaTime());
    }
}

void MatchManager::OnDestroy() {
    if (matchID.empty()) return;
    auto it = ActiveMatches().find(GetMatchGUID());
    // Erases the entry if it points to this room or to a dead one; a different live room listed
    // under the same id stays.
    if (it != ActiveMatches().end() && (it->second.SameTarget(this) || !it->second))
        ActiveMatches().erase(it);
}

namespace {
// Makes one delete attempt and turns the reply into the form RetryWrite judges. The id is taken by
// value so that it lives as long as the coroutine does.
engine::Task<backend::WriteAttempt> ReleaseRoom(std::string id) {
    auto sending = RoomStore::Send(RoomStore::EndMatchBody(id));
    co_return backend::WriteAttempt::Of(co_await sending);
}
}  // namespace

WorkInFlight& MatchManager::ReleasesInFlight() {
    static WorkInFlight work;
    return work;
}

// Static and given its own copy of the id, so the retries can go on after the room and its scene
// are gone.
engine::Task<void> MatchManager::ReleaseFromStore(std::string id) {
    if (!engine::NetRoles::IsServerActive()) co_return;
    if (MatchHooks::IsLocalTestMode()) {
        engine::Log::Info("[MatchManager] Local Test Mode: Skipping match deletion.");
        co_return;
    }
    // Held until the coroutine ends, so the release stays listed through its retries and on
    // failure as well as success.
    const WorkInFlight::Entry listed = ReleasesInFlight().Add(id);
    try {
        auto releasing =
            backend::RetryWrite("[MatchManager] Deleting match record " + id + " from Redis",
                                [id](int) { return ReleaseRoom(id); });
        backend::WriteAttempt released = co_await releasing;
        if (released.done) {
            engine::Log::Info("[MatchManager] Successfully deleted match record {} from Redis.",
                              id);
        } else {
            engine::Log::Error("[MatchManager] Failed to delete match record {} from Redis: {}", id,
                               released.reason);
        }
    } catch (const std::exception& ex) {
        engine::Log::Error("[MatchManager] Failed to delete match record {}: {}", id, ex.what());
    }
}

void MatchManager::ReleaseWithoutMatch() {
    const std::string id = matchID;
    engine::Log::Info(
        "[MatchManager] Releasing room {}: it holds no running match and the server is shutting "
        "down.",
        id);
    // Set first, so that a poll resuming from its fetch leaves the room alone.
    released_ = true;
    CloseConnectionsInRoom(net::CloseStatus::GoingAway());
    if (!id.empty()) {
        ActiveMatches().erase(GetMatchGUID());
        // Detached, so the unload below does not wait for the store; ReleasesInFlight still shows
        // the delete as pending.
        ReleaseFromStore(id).Forget("[MatchManager] ReleaseFromStore");
    }
    if (engine::Scene* scene = gameObject().scene()) engine::SceneManager::UnloadSceneAsync(scene);
}

// Takes all it needs into locals before the first wait, because the room may be destroyed while
// this runs.
engine::Task<void> MatchManager::EndGame() {
    engine::Scene* scene = gameObject().scene();
    const std::string id = matchID;
    const engine::Guid guid = GetMatchGUID();
    const std::string sceneName = scene != nullptr ? scene->name() : std::string();
    // The reference is asked again after the waits and gives null if the scene has gone by then,
    // in which case no second unload is started.
    engine::Ref<engine::Scene> sceneRef(scene);
    engine::Log::Info("[MatchManager] Ending match {} and unloading scene {}", id, sceneName);
    if (scene != nullptr) {
        if (GameManager* rules = scene->FindObjectOfType<GameManager>(true)) {
            // Sent ahead of the delay, which gives clients time to receive the call while the room
            // still exists.
            rules->RpcMatchEnded();
            engine::Log::Info("[MatchManager] Triggered RpcMatchEnded on GameManager in scene " +
                              sceneName);
        }
    }
    co_await engine::Delay(kUnloadDelayMs);
    if (!id.empty()) {
        auto releasing = ReleaseFromStore(id);
        co_await releasing;
        // The room stays listed until the delete has finished, retries included, unlike in
        // ReleaseWithoutMatch, which removes it first.
        auto it = ActiveMatches().find(guid);
        if (it != ActiveMatches().end()) ActiveMatches().erase(it);
    }
    // The room is gone once the unload completes; only locals are used from here on.
    if (engine::Scene* alive = sceneRef.get()) {
        engine::AsyncOperation unload = engine::SceneManager::UnloadSceneAsync(alive);
        if (unload.valid()) co_await unload;
    }
}

// The physics scene of its own is what Awake checks for: an online scene loaded without one would
// be unloaded as a duplicate.
void MatchManager::CreateMatch(const std::string& sceneName) {
    engine::SceneManager::LoadSceneAsync(sceneName, engine::LoadSceneMode::Additive,
                                         engine::LocalPhysicsMode::Physics2D);
}

}  // namespace zoo::match
