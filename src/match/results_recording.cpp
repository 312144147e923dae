#include "match/game_manager.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "backend/supabase.h"
#include "backend/supabase_database.h"
#include "engine/log.h"
#include "match/match_hooks.h"

namespace zoo::match {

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

}  // namespace zoo::match
