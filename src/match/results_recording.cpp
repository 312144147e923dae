/*
 * Records a finished match: logs the result, tells listeners, adjusts both players' trophy counts
 * and inserts a row for the match. RecordMatchInDatabase does the first two itself and hands the
 * rest to RecordMatch as a detached task, so its caller does not wait for the database. That task
 * goes through winner, loser and match row in turn and catches the exceptions of each, so a failed
 * step does not keep the next from running. The database calls are small coroutines that report a
 * WriteAttempt and are repeated through backend::RetryWrite.
 */
#include "match/game_manager.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "backend/supabase.h"
#include "backend/supabase_database.h"
#include "backend/write_retry.h"
#include "engine/log.h"
#include "match/match_hooks.h"

namespace zoo::match {

GameManager::GameManagerProfileData GameManager::GameManagerProfileData::FromJson(
    const platform::Json& json) {
    GameManagerProfileData data;
    if (!json.is_object()) return data;
    auto it = json.find("trophies");
    // A row without a whole-number count throws instead of passing a default on, because
    // ApplyTrophies computes the value it writes back from this one.
    if (it == json.end() || !it->is_number_integer())
        throw std::runtime_error("profile row without a trophy count");
    data.trophies = it->get<int32_t>();
    return data;
}

WorkInFlight& GameManager::RecordingsInFlight() {
    static WorkInFlight work;
    return work;
}

engine::Event<const GameManager::MatchResult&>& GameManager::OnMatchResult() {
    static engine::Event<const MatchResult&> event;
    return event;
}

std::string GameManager::MatchResult::Text() const {
    platform::Json json = platform::Json::object();
    json["match_uuid"] = matchUuid;
    json["winner"] = platform::TextOrNull(winnerUuid);
    json["loser"] = platform::TextOrNull(loserUuid);
    json["winner_lives"] = winnerLives;
    json["winner_trophy_change"] = winnerTrophyChange;
    // The loser's change is a positive amount to take away: 8 here becomes a delta of -8 in
    // RecordMatch.
    json["loser_trophy_change"] = loserTrophyChange;
    return platform::ToJsonText(json);
}

bool GameManager::IsHumanPlayer(const std::optional<std::string>& uuid) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "bot_12" is not human, "robot_12" is. An absent or empty id is not human either, which lets
    // callers dereference the id after a true result.
    return uuid && !uuid->empty() && uuid->rfind("bot_", 0) != 0 && uuid->rfind("local_", 0) != 0;
}

void GameManager::RecordMatchInDatabase(const std::string& matchUuid,
                                        const std::optional<std::string>& winnerUuid,
                                        const std::optional<std::string>& loserUuid,
                                        int32_t winnerLives, int32_t winnerTrophyChange,
                                        int32_t loserTrophyChange) {
    MatchResult result{matchUuid,   winnerUuid,         loserUuid,
                       winnerLives, winnerTrophyChange, loserTrophyChange};
    // Every match leaves its result in the log, a draw too, which writes nothing.
    engine::Log::Info("[GameManager] Match {} ended: {}", matchUuid, result.Text());
    // Listeners run before the result is moved into the task on the next line; after that move it
    // must not be read here.
    OnMatchResult().Invoke(result);
    RecordMatch(std::move(result)).Forget("[GameManager] RecordMatchInDatabase");
}

namespace {

using backend::WriteAttempt;

backend::Supabase& Root() {
    backend::Supabase* root = backend::Supabase::Instance();
    if (root == nullptr) throw std::runtime_error("No Supabase instance available");
    return *root;
}

// The parameters are taken by value so that the coroutine owns them while it is suspended. The
// count is written only when a row was read; each failure leaves it untouched and goes back as a
// failed attempt.
engine::Task<WriteAttempt> ReadTrophies(std::string uuid, std::shared_ptr<int32_t> count) {
    std::optional<GameManager::GameManagerProfileData> row;
    try {
        // Root() is called inside the try, so a missing Supabase instance is also reported as a
        // failed attempt.
        auto reading = Root()
                           .From("profiles")
                           .Eq("id", uuid)
                           .Single()
                           .Execute<GameManager::GameManagerProfileData>();
        row = co_await reading;
    } catch (const std::exception& ex) {
        co_return WriteAttempt::Failed(ex.what());
    }
    if (!row) co_return WriteAttempt::Failed("no profile row could be read");
    *count = row->trophies;
    co_return WriteAttempt::Done();
}

engine::Task<WriteAttempt> WriteTrophies(std::string uuid, int32_t count) {
    platform::Json body = platform::Json::object();
    body["trophies"] = count;
    auto writing = Root().From("profiles").Eq("id", uuid).Update(body);
    // A refused write must not be logged as a change.
    if (!co_await writing) co_return WriteAttempt::Failed("the trophy count was not stored");
    co_return WriteAttempt::Done();
}

/// Reads the player's count and stores it moved by `delta`, never below 0, each step retried.
/// Without a row read nothing is stored: an absolute count from a guessed old value would
/// corrupt the row; the count read once is the one written, so a write repeated after a lost
/// reply stores the same value again.
engine::Task<void> ApplyTrophies(std::string uuid, int32_t delta, std::string role) {
    const std::string what = "[GameManager] Trophies of " + role + " " + uuid;
    // Shared because the read may run several times, each attempt in its own coroutine, and all of
    // them must fill the count used below.
    auto count = std::make_shared<int32_t>(0);
    auto reading = backend::RetryWrite(what + " (read)",
                                       [uuid, count](int) { return ReadTrophies(uuid, count); });
    WriteAttempt read = co_await reading;
    if (!read.done) throw std::runtime_error(read.reason);
    const int32_t before = *count;
    // With 30 trophies a delta of 8 stores 38; with 5, a delta of -8 would give -3 and stores 0.
    const int32_t after = std::max(0, before + delta);
    auto writing =
        backend::RetryWrite(what, [uuid, after](int) { return WriteTrophies(uuid, after); });
    WriteAttempt written = co_await writing;
    if (!written.done)
        throw std::runtime_error(written.reason + " (the count to store: " + std::to_string(after) +
                                 ")");
    // The bracket shows the change asked for, not the one that took effect: 5 trophies with a
    // delta of -8 log "5 -> 0 (-8)".
    engine::Log::Info("[GameManager] Updated {} {} trophies: {} -> {} ({}{})", role, uuid, before,
                      after, delta >= 0 ? "+" : "-", std::abs(delta));
}

engine::Task<WriteAttempt> InsertMatchRow(platform::Json row) {
    auto inserting = Root().From("matches").InsertResponse(row);
    // The full reply is needed here, not just success or failure, because one refusal status
    // counts as done.
    backend::SupabaseResponse<> reply = co_await inserting;
    // The key is the room id and only this match writes it: taken means that a send whose
    // reply was lost (resent by the sender or by an earlier attempt) stored the row.
    if (reply.Status == 409) co_return WriteAttempt::Done("the row was stored already");
    co_return WriteAttempt::Of(reply);
}

// The id is dereferenced only when human is true, so the flag must come from IsHumanPlayer for
// this same id. Other players are stored as null.
platform::Json IdOrNull(const std::optional<std::string>& uuid, bool human) {
    return human ? platform::Json(*uuid) : platform::Json(nullptr);
}

}  // namespace

engine::Task<void> GameManager::RecordMatch(MatchResult r) {
    // The entry is a named local so that it lasts until the task ends, by whichever co_return; an
    // unnamed temporary would be destroyed at the end of this statement.
    const WorkInFlight::Entry listed = RecordingsInFlight().Add(r.matchUuid, r.Text());
    const std::string winnerText = r.winnerUuid.value_or("");
    const std::string loserText = r.loserUuid.value_or("");
    // Test mode skips only the database work: the result has already been logged and the listeners
    // called.
    if (MatchHooks::IsLocalTestMode()) {
        engine::Log::Info(
            "[GameManager] Local Test Mode: Skipping database match recording. Winner: {}, "
            "Loser: {}, Lives left: {}",
            winnerText, loserText, r.winnerLives);
        co_return;
    }
    const bool winnerHuman = IsHumanPlayer(r.winnerUuid);
    const bool loserHuman = IsHumanPlayer(r.loserUuid);
    // Each failure line holds the whole result, so that it can be replayed.
    const std::string replay = "; match result: " + r.Text();
    // A change of zero or less costs no database call. The human check also guarantees that the id
    // is present for the dereference below.
    if (winnerHuman && r.winnerTrophyChange >= 1) {
        try {
            auto applying = ApplyTrophies(*r.winnerUuid, r.winnerTrophyChange, "winner");
            co_await applying;
        } catch (const std::exception& ex) {
            engine::Log::Error("[GameManager] Failed to update winner " + *r.winnerUuid +
                               " trophies: " + ex.what() + replay);
        }
    }
    if (loserHuman && r.loserTrophyChange > 0) {
        try {
            auto applying = ApplyTrophies(*r.loserUuid, -r.loserTrophyChange, "loser");
            co_await applying;
        } catch (const std::exception& ex) {
            engine::Log::Error("[GameManager] Failed to update loser " + *r.loserUuid +
                               " trophies: " + ex.what() + replay);
        }
    }
    // One human is enough for a row: a player who beats "bot_12" is stored as winner with a null
    // loser. With none, as when both ids are absent, the task ends here.
    if (!winnerHuman && !loserHuman) co_return;
    try {
        platform::Json row = platform::Json::object();
        row["match_uuid"] = r.matchUuid;
        row["winner"] = IdOrNull(r.winnerUuid, winnerHuman);
        row["loser"] = IdOrNull(r.loserUuid, loserHuman);
        row["winner_lives"] = r.winnerLives;
        // The lambda keeps its own copy of the row, so each attempt sends the same match id, which
        // the 409 case in InsertMatchRow relies on.
        auto inserting = backend::RetryWrite("[GameManager] Match " + r.matchUuid + " row",
                                             [row](int) { return InsertMatchRow(row); });
        WriteAttempt inserted = co_await inserting;
        // An attempt that gave up becomes an exception, so the catch below logs it with the replay
        // text like any other failure.
        if (!inserted.done) throw std::runtime_error(inserted.reason);
        engine::Log::Info(
            "[GameManager] Match {} recorded in database. Winner: {}, Loser: {}, Lives left: {}",
            r.matchUuid, winnerText, loserText, r.winnerLives);
    } catch (const std::exception& ex) {
        engine::Log::Error("[GameManager] Failed to record match " + r.matchUuid +
                           " in matches table: " + ex.what() + replay);
    }
}

}  // namespace zoo::match
