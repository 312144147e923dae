/*
 * Gives a player a name and a picture id from one of three sources: generated values for bots,
 * fixed ones in local test mode, or the user's row in `profiles`. Each source that delivers raises
 * `OnProfileFetched` after both values are set; a failed read is logged and raises nothing. Bots
 * draw from a name cache shared by the process, which a detached request fills while
 * `isFetchingNames` keeps a second bot from starting another.
 */
#include "match/player_api.h"

#include <memory>
#include <stdexcept>

#include "backend/supabase.h"
#include "backend/supabase_database.h"
#include "engine/log.h"
#include "engine/random.h"
#include "match/match_hooks.h"
#include "platform/http_await.h"
#include "platform/http_client.h"

namespace zoo::match {

// Lenient: a missing field or one of the wrong type keeps its default. A row with "pfp" as the
// text "3" yields picture 0 and still takes its username.
PlayerAPI::GameProfileData PlayerAPI::GameProfileData::FromJson(const platform::Json& json) {
    GameProfileData data;
    if (!json.is_object()) return data;
    if (auto it = json.find("username"); it != json.end() && it->is_string())
        data.username = it->get<std::string>();
    if (auto it = json.find("pfp"); it != json.end() && it->is_number_integer())
        data.pfp = it->get<int32_t>();
    return data;
}

std::string PlayerAPI::GetGenericBotUsername() {
    return "Player" + std::to_string(engine::Random::RangeInt(1000, 9999));
}

void PlayerAPI::FetchProfileAsync() {
    FetchProfile().Forget("[PlayerAPI] FetchProfileAsync");
}

// Runs without suspending for bots and in local test mode, so their values are set before the call
// returns, if the task starts at once; only the database read waits.
engine::Task<void> PlayerAPI::FetchProfile() {
    // A copy held by the coroutine, so that the log lines after the wait don't need the object.
    const std::string uuid = playerUuid.get();
    if (uuid.empty()) co_return;
    // `rfind` with position 0 tests for a prefix: "bot_7" matches, "robot_7" does not.
    if (uuid.rfind("bot_", 0) == 0) {
        // Named before the fetch starts: a reply that lands at once must not name this bot.
        const bool coldCache = apiUsernames.empty();
        username = coldCache
                       ? GetGenericBotUsername()
                       : apiUsernames[engine::Random::Index(static_cast<int>(apiUsernames.size()))];
        if (coldCache && !isFetchingNames) {
            // Set before the request starts, so further bots that find the cache empty take
            // generic names without sending their own.
            isFetchingNames = true;
            FetchUsernamesFromAPI().Forget("[PlayerAPI] FetchUsernamesFromAPI");
        }
        // The upper bound is exclusive, as in `GetGenericBotUsername`: picture ids run from 1 to
        // 10.
        profilePicId = engine::Random::RangeInt(1, 11);
        engine::Log::Info("[PlayerAPI] Bot detected: Assigned generic profile: username={}, pfp={}",
                          username.get(), profilePicId.get());
        OnProfileFetched().Invoke(this);
        co_return;
    }
    if (MatchHooks::IsLocalTestMode()) {
        username = "Local Player " + std::to_string(team.get() + 1);
        profilePicId = 0;
        engine::Log::Info(
            "[PlayerAPI] Local Test Mode: Assigned dummy profile: username={}, pfp={}",
            username.get(), profilePicId.get());
        OnProfileFetched().Invoke(this);
        co_return;
    }
    // The room may unload while the read is under way.
    engine::Ref<PlayerAPI> self(this);
    try {
        backend::Supabase* root = backend::Supabase::Instance();
        if (root == nullptr) throw std::runtime_error("No Supabase instance available");
        auto reading = root->From("profiles").Eq("id", uuid).Single().Execute<GameProfileData>();
        std::optional<GameProfileData> row = co_await reading;
        // After the wait the object is reached only through the reference, as `this` may be gone.
        // No row, or no object, ends the fetch without an event.
        PlayerAPI* api = self.get();
        if (!row || api == nullptr) co_return;
        api->username = row->username;
        api->profilePicId = row->pfp;
        engine::Log::Info("[PlayerAPI] Fetched profile for {}: username={}, pfp={}", uuid,
                          row->username, row->pfp);
        OnProfileFetched().Invoke(api);
    } catch (const std::exception& ex) {
        engine::Log::Error("[PlayerAPI] Failed to fetch profile for " + uuid + ": " + ex.what());
    }
}

engine::Task<void> PlayerAPI::FetchUsernamesFromAPI() {
    if (randomUserServiceUrl.empty()) {
        // The caller has raised the flag already, so this exit must lower it too; otherwise no
        // later bot would start a fetch.
        isFetchingNames = false;
        co_return;
    }
    try {
        platform::HttpRequest request(platform::HttpMethod::Get,
                                      randomUserServiceUrl + "/api/?results=50&inc=login");
        std::shared_ptr<platform::HttpOperation> op = platform::HttpClient::Shared().Send(request);
        co_await platform::AwaitHttp(op);
        if (!op->Succeeded())
            throw std::runtime_error(op->Error().empty() ? "request failed" : op->Error());
        const std::optional<platform::Json> reply = platform::ParseJson(op->Text());
        if (!reply) throw std::runtime_error("the reply is not valid JSON");
        // `find` is called only on an object; the test below repeats `is_object` so that the end
        // iterator of another kind of value is never followed.
        auto results = reply->is_object() ? reply->find("results") : reply->end();
        if (reply->is_object() && results != reply->end() && results->is_array()) {
            std::vector<std::string> names;
            for (const auto& user : *results) {
                // One malformed entry is skipped without losing the rest of the reply.
                if (!user.is_object()) continue;
                auto login = user.find("login");
                if (login == user.end() || !login->is_object()) continue;
                auto name = login->find("username");
                if (name == login->end() || !name->is_string()) continue;
                std::string text = name->get<std::string>();
                if (!text.empty()) names.push_back(std::move(text));
            }
            // Replaced in one step, and only by a list that has names. An unusable reply leaves
            // the cache as it was; if that was empty, the next bot tries again.
            if (!names.empty()) apiUsernames = std::move(names);
        }
    } catch (const std::exception& ex) {
        engine::Log::Error(std::string("[PlayerAPI] Error fetching usernames: ") + ex.what());
    }
    // Reached after a good reply and after a caught error alike.
    isFetchingNames = false;
}

// Both parts are needed: a bot starts a fetch only if the cache is empty and the flag is down.
void PlayerAPI::ResetNameCache() {
    apiUsernames.clear();
    isFetchingNames = false;
}

}  // namespace zoo::match
