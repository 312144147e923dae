#include "presentation/lives_display.h"

#include <string>

#include "match/player_api.h"
#include "match/player_controller.h"
#include "ui/text.h"

namespace zoo::presentation {

void LivesDisplay::OnEnable() {
    engine::Ref<LivesDisplay> self(this);
    livesToken_ = match::PlayerAPI::OnLivesUpdated().Subscribe(
        [self](match::PlayerAPI* player, int32_t lives) {
            if (LivesDisplay* d = self.get()) d->OnLivesUpdated(player, lives);
        });
    hasRefreshedLocal = false;
    hasRefreshedBound_ = false;
    RefreshAll();
}

void LivesDisplay::OnDisable() {
    match::PlayerAPI::OnLivesUpdated().Unsubscribe(livesToken_);
}

void LivesDisplay::Update() {
    match::PlayerController* local = match::PlayerController::Instance();
    if (!hasRefreshedLocal && local != nullptr && !local->playerUuid.get().empty()) {
        hasRefreshedLocal = true;
        RefreshAll();
    }
    // The states arrive after the player id, with their lives in the full state (no change
    // event): refresh once more when the local one binds, or the texts keep their authored
    // content until the first loss.
    if (!hasRefreshedBound_ && local != nullptr && local->clientAPI) {
        hasRefreshedBound_ = true;
        RefreshAll();
    }
}

void LivesDisplay::RefreshAll() {
    // A copy: a handler may not change the list, but the list may grow while we walk it.
    const std::vector<match::PlayerAPI*> all = match::PlayerAPI::Instances();
    for (match::PlayerAPI* player : all) OnLivesUpdated(player, player->lives.get());
}

void LivesDisplay::OnLivesUpdated(match::PlayerAPI* player, int32_t lives) {
    if (player == nullptr) return;
    bool isLocal = false;
    match::PlayerController* local = match::PlayerController::Instance();
    if (local != nullptr && !local->playerUuid.get().empty())
        isLocal = player->playerUuid.get() == local->playerUuid.get();
    else
        isLocal = player->isLocalPlayer();
    ui::Text* text = isLocal ? localPlayerText.get() : enemyPlayerText.get();
    if (text != nullptr) text->SetText(std::to_string(lives));
}

}  // namespace zoo::presentation
