/*
 * Fills the profile rows, the leaderboard and the gem counter from profile data. The leaderboard
 * and the gem counter subscribe to static events of MainMenuManager and keep the returned tokens
 * to unsubscribe with. A fetched local profile makes the leaderboard start a coroutine that
 * empties its container, awaits a query on "profiles" and builds one row per result, while the gem
 * counter writes the number it is handed. The handlers capture a Ref and test it, so an event that
 * arrives after the object is gone does nothing.
 */
#include "frontend/player_display.h"

#include <exception>
#include <vector>

#include "backend/supabase.h"
#include "backend/supabase_database.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/templates.h"
#include "gfx/sprite.h"
#include "presentation/profile_picture_database.h"
#include "ui/image.h"
#include "ui/text.h"

namespace zoo::frontend {

using engine::Log;
using Profile = MainMenuManager::ProfileData;

// Each reference is optional, so a row may leave out any of the parts. Without a sprite for
// `pfpId` the image keeps the picture it had.
void PlayerDisplay::Setup(const std::string& username, int32_t trophies, int32_t pfpId) {
    if (usernameText) usernameText->SetText(username);
    if (trophiesText) trophiesText->SetText(std::to_string(trophies));
    if (!profilePictureImage) return;
    if (auto* database = presentation::ProfilePictureDatabase::Instance())
        if (auto sprite = database->GetSprite(pfpId)) profilePictureImage->SetSprite(sprite);
}

void LeaderboardPlayerDisplay::Setup(int32_t rank, const std::string& username, int32_t trophies,
                                     int32_t pfpId) {
    PlayerDisplay::Setup(username, trophies, pfpId);
    if (rankText) rankText->SetText("#" + std::to_string(rank));
}

void LeaderboardManager::Start() {
    engine::Ref<LeaderboardManager> self(this);
    profileToken_ = MainMenuManager::OnLocalProfileFetched().Subscribe([self](const Profile& p) {
        if (self) self->HandleLocalProfileFetched(p);
    });
}

void LeaderboardManager::OnDestroy() {
    MainMenuManager::OnLocalProfileFetched().Unsubscribe(profileToken_);
}

void LeaderboardManager::HandleLocalProfileFetched(const Profile&) {
    RefreshLeaderboard();
}

void LeaderboardManager::RefreshLeaderboard() {
    // The number goes up before it is passed on. With two quick refreshes, 1 and 2, fetch 1 finds
    // 1 != 2 after its await and builds nothing.
    StartCoroutine(FetchLeaderboard(++newestFetch_));
}

engine::Routine LeaderboardManager::FetchLeaderboard(uint64_t fetch) {
    if (container)
        for (auto& child : container->gameObject().childObjects()) engine::Destroy(child.get());
    // The old rows are already marked for destruction here, so a missing backend or a failed query
    // leaves the board empty.
    auto* root = backend::Supabase::Instance();
    if (!root) co_return;
    std::vector<Profile> rows;
    try {
        auto reading = root->From("profiles")
                           .Order("trophies", false, false)
                           .Limit(kRows)
                           .ExecuteList<Profile>();
        rows = co_await reading;
    } catch (const std::exception& failure) {
        Log::Error(std::string("[LeaderboardManager] ") + failure.what());
        co_return;
    }
    // Every fetch clears the board when it starts, and only the newest builds one.
    if (fetch != newestFetch_ || itemPrefab.empty() || !container) co_return;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* copy = engine::Templates::Instantiate(itemPrefab, container.get());
        auto* row = copy ? copy->GetComponent<LeaderboardPlayerDisplay>() : nullptr;
        // The rank is the position in the sorted reply: index 0 shows "#1".
        if (row)
            row->Setup(static_cast<int32_t>(i + 1), rows[i].username, rows[i].trophies,
                       rows[i].pfp);
    }
}

void GemsDisplay::OnEnable() {
    engine::Ref<GemsDisplay> self(this);
    profileToken_ = MainMenuManager::OnLocalProfileFetched().Subscribe([self](const Profile& p) {
        if (self) self->UpdateGemsDisplay(&p);
    });
    clearedToken_ = MainMenuManager::OnLocalProfileCleared().Subscribe([self] {
        if (self && self->gemsText) self->gemsText->SetText("");
    });
}

void GemsDisplay::OnDisable() {
    MainMenuManager::OnLocalProfileFetched().Unsubscribe(profileToken_);
    MainMenuManager::OnLocalProfileCleared().Unsubscribe(clearedToken_);
}

// A null profile keeps the number last shown; only the cleared event blanks the text.
void GemsDisplay::UpdateGemsDisplay(const Profile* profile) {
    if (profile && gemsText) gemsText->SetText(std::to_string(profile->gems));
}

}  // namespace zoo::frontend
