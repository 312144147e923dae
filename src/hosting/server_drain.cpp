/*
 * Takes a dedicated server from the request to stop to the point where it may exit. Begin fixes
 * the start time and limit, stops the room pool and releases the rooms that hold no match; Update
 * then repeats that release and logs whenever the amount of outstanding work changes. The counts
 * are read afresh from the matches, the game managers and the pool, so the component itself keeps
 * just the last logged set. Finished and LimitPassed only report; nothing here ends the program.
 * CutShort changes no state and writes what is still undone to the log.
 */
#include "hosting/server_drain.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/time.h"
#include "hosting/environment.h"
#include "hosting/matchmaker.h"
#include "match/game_manager.h"
#include "match/match_manager.h"
#include "match/player_api.h"
#include "platform/json_util.h"

namespace zoo::hosting {

using engine::Log;

namespace {

// The function-local static is built on the first call, so IsDraining can be asked before a
// ServerDrain component has awakened. It is returned by reference because Awake and OnDestroy
// assign to it.
engine::Ref<ServerDrain>& Instance() {
    static engine::Ref<ServerDrain> instance;
    return instance;
}

/// What an operator needs of a match that a stop cuts short: its players, their lives and the
/// time left.
std::string MatchState(const match::MatchManager& room) {
    platform::Json state = platform::Json::object();
    state["match_uuid"] = room.matchID;
    platform::Json players = platform::Json::array();
    const engine::Scene* scene = room.gameObject().scene();
    for (const match::PlayerAPI* player : match::PlayerAPI::InstancesInScene(scene)) {
        players.push_back({{"id", player->playerUuid.get()},
                           {"team", player->team.get()},
                           {"lives", player->lives.get()}});
    }
    state["players"] = std::move(players);
    // A scene without a game manager gives a state with id and players only, so a reader of the
    // log must treat the next three fields as optional.
    if (const match::GameManager* rules = match::GameManager::GetInstance(scene)) {
        // Rounds to tenths of a second: 83.27 becomes 832.7, then 833, then about 83.3.
        state["time_left"] = std::round(rules->matchTimer.get() * 10.0f) / 10.0f;
        state["overtime"] = rules->isOvertime.get();
        state["ended"] = rules->isMatchEnded.get();
    }
    return platform::ToJsonText(state);
}

}  // namespace

double ServerDrain::LimitFromEnvironment() {
    auto text = Environment::GetFirst({"DRAIN_LIMIT_SECONDS"});
    if (!text) return kDefaultLimitSeconds;
    double seconds = -1;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    // Comparing the end position refuses trailing text: "90s" parses as 90 but stops at the s. The
    // negated comparison also refuses NaN, which a plain "seconds < 0" would let through.
    if (error != std::errc() || end != text->data() + text->size() || !(seconds >= 0)) {
        Log::Warning(
            "[Server] DRAIN_LIMIT_SECONDS is not a number of seconds; the drain limit is " +
            std::to_string(static_cast<int>(kDefaultLimitSeconds)) + " s");
        return kDefaultLimitSeconds;
    }
    return seconds;
}

bool ServerDrain::IsDraining() {
    const ServerDrain* drain = Instance().get();
    return drain != nullptr && drain->draining_;
}

void ServerDrain::Awake() {
    // The first component to awaken stays registered; a later one does not replace it.
    if (!Instance()) Instance() = engine::Ref<ServerDrain>(this);
}

void ServerDrain::OnDestroy() {
    // Only the registered component clears the reference, so destroying a second one leaves the
    // drain state readable.
    if (Instance().SameTarget(this)) Instance() = {};
}

void ServerDrain::Begin(const std::string& cause, double limitSeconds) {
    if (draining_) return;
    // Set ahead of the calls below, so IsDraining is already true while they run. A repeated Begin
    // returns above and moves neither the start time nor the limit.
    draining_ = true;
    limitSeconds_ = limitSeconds;
    startedAt_ = engine::Time::realtimeSinceStartup();
    // The pool stops before rooms are released; otherwise a top-up check could replace the rooms
    // that are leaving.
    Matchmaker::Instance().StopAddingRooms();
    // Counted before the release, which may change the set of rooms. An entry whose room is gone
    // falls under "without a running match" in the log line.
    size_t running = 0;
    for (const auto& [guid, room] : match::MatchManager::ActiveMatches())
        if (room && room->HasStarted()) ++running;
    Log::Info(
        "[Server] {}: draining. No new players are admitted; {} rooms without a running match "
        "leave the room store now, {} running matches play to their result (for at most {} s).",
        cause, match::MatchManager::ActiveMatches().size() - running, running, limitSeconds);
    ReleaseRoomsWithoutMatch();
    // Baseline for Update, which logs only when the counts differ from it.
    lastLogged_ = Count();
}

void ServerDrain::ReleaseRoomsWithoutMatch() {
    std::vector<engine::Ref<match::MatchManager>> rooms;
    // The loop below walks a copy, so it does not depend on what a release does to the map of
    // active matches.
    for (const auto& [guid, room] : match::MatchManager::ActiveMatches()) rooms.push_back(room);
    Matchmaker& pool = Matchmaker::Instance();
    for (const auto& ref : rooms) {
        match::MatchManager* room = ref.get();
        // A room whose registration is still on its way waits for the answer: released before
        // it, its row would come back with the registration.
        if (room == nullptr || room->HasStarted() || !pool.IsRegistered(room->matchID)) continue;
        room->ReleaseWithoutMatch();
    }
}

ServerDrain::Left ServerDrain::Count() const {
    Left left;
    left.matches = match::MatchManager::ActiveMatches().size();
    left.recordings = match::GameManager::RecordingsInFlight().entries().size();
    left.releases = match::MatchManager::ReleasesInFlight().entries().size();
    left.uploads = match::GameManager::UploadsInFlight().entries().size();
    // Loading rooms count as unfinished work, so the drain also waits for rooms that have not
    // bound their id yet.
    left.loading = Matchmaker::Instance().roomsLoading();
    return left;
}

void ServerDrain::Update() {
    if (!draining_) return;
    // Repeated on each update because a room skipped earlier can qualify later, for instance once
    // the store has accepted its row. Running it before Count lets the counts include its effect.
    ReleaseRoomsWithoutMatch();
    const Left left = Count();
    if (left == lastLogged_) return;
    lastLogged_ = left;
    if (left.none()) {
        Log::Info(
            "[Server] Drained: every match has ended, its result is recorded and its room "
            "released.");
        return;
    }
    Log::Info(
        "[Server] Draining: {} rooms held, {} results being recorded, {} rooms being released, "
        "{} analytics uploads under way.",
        left.matches + left.loading, left.recordings, left.releases, left.uploads);
}

bool ServerDrain::Finished() const {
    // Counts anew instead of reading lastLogged_, so the answer does not depend on when Update
    // last ran.
    return draining_ && (Count().none() || LimitPassed());
}

bool ServerDrain::LimitPassed() const {
    // Reaching the limit is enough: a drain begun at 100 s with a limit of 360 s passes at 460 s,
    // and a limit of 0 passes at once.
    return draining_ && engine::Time::realtimeSinceStartup() - startedAt_ >= limitSeconds_;
}

void ServerDrain::CutShort(const std::string& why) const {
    const Left left = Count();
    if (left.none()) {
        Log::Info("[Server] {}: stopping now; nothing was left to finish.", why);
        return;
    }
    Log::Warning("[Server] {}: stopping now; what is not done follows.", why);
    for (const auto& [guid, ref] : match::MatchManager::ActiveMatches()) {
        const match::MatchManager* room = ref.get();
        if (room == nullptr) continue;
        if (room->HasStarted()) {
            Log::Error(
                "[Server] Cut short: match {} was still being played, and its room is still "
                "listed in the room store; match state: {}",
                room->matchID, MatchState(*room));
        } else {
            Log::Error(
                "[Server] Cut short: room {} held no match and may still be listed in the room "
                "store.",
                room->matchID);
        }
    }
    for (const auto& [id, record] : match::GameManager::RecordingsInFlight().entries())
        Log::Error("[Server] Cut short: the recording of match {} is not done; match result: {}",
                   id, record);
    for (const auto& [id, unused] : match::MatchManager::ReleasesInFlight().entries())
        Log::Error(
            "[Server] Cut short: room {} is still listed in the room store; delete it there "
            "(\"end_match\").",
            id);
    for (const auto& [id, file] : match::GameManager::UploadsInFlight().entries())
        Log::Error("[Server] Cut short: the analytics upload of {} is not done.", file);
    // The pool reports only how many rooms are loading, so this line gives a number and no ids.
    if (left.loading > 0)
        Log::Error("[Server] Cut short: {} rooms were still loading.", left.loading);
}

}  // namespace zoo::hosting
