/*
 * Shows the picture of one chosen player and keeps it current. A redraw happens on enabling, once
 * more when the local player's state first exists, and whenever a profile arrives for the target.
 * The target is worked out afresh at each redraw, because who counts as local or opponent depends
 * on state that can appear late.
 */
#include "presentation/profile_picture_display.h"

#include "match/player_api.h"
#include "match/player_controller.h"
#include "presentation/profile_picture_database.h"
#include "ui/image.h"

namespace zoo::presentation {

namespace {
match::PlayerAPI* LocalStateOrNull() {
    match::PlayerController* local = match::PlayerController::Instance();
    return local != nullptr ? local->clientAPI.get() : nullptr;
}
}  // namespace

void ProfilePictureDisplay::Awake() {
    imageComponent = GetComponent<ui::Image>();
}

void ProfilePictureDisplay::OnEnable() {
    // The handler holds a Ref rather than a raw pointer, so a call after this widget is gone does
    // nothing.
    engine::Ref<ProfilePictureDisplay> self(this);
    profileToken_ = match::PlayerAPI::OnProfileFetched().Subscribe([self](match::PlayerAPI* p) {
        if (ProfilePictureDisplay* d = self.get()) d->HandleProfileFetched(p);
    });
    // Clearing the flag lets Update redraw once more after each enabling.
    hasRefreshed = false;
    UpdateProfilePicture();
}

void ProfilePictureDisplay::OnDisable() {
    match::PlayerAPI::OnProfileFetched().Unsubscribe(profileToken_);
}

void ProfilePictureDisplay::Update() {
    if (hasRefreshed || LocalStateOrNull() == nullptr) return;
    hasRefreshed = true;
    UpdateProfilePicture();
}

void ProfilePictureDisplay::HandleProfileFetched(match::PlayerAPI* player) {
    if (IsTargetPlayer(player)) UpdateProfilePicture();
}

bool ProfilePictureDisplay::IsTargetPlayer(const match::PlayerAPI* player) const {
    // The event is shared by all PlayerAPI objects, so those from another scene are turned away
    // here.
    if (player == nullptr || player->gameObject().scene() != gameObject().scene()) return false;
    const match::PlayerAPI* local = LocalStateOrNull();
    switch (targetPlayer) {
        case TargetPlayer::LocalPlayer:
            return local != nullptr ? player == local : player->isLocalPlayer();
        case TargetPlayer::Opponent:
            // With a local state the teams decide; without one, whoever is not flagged as local
            // counts as the opponent.
            return local != nullptr ? player->team.get() != local->team.get()
                                    : !player->isLocalPlayer();
        case TargetPlayer::Team0:
            return player->team.get() == 0;
        case TargetPlayer::Team1:
            return player->team.get() == 1;
    }
    return false;
}

match::PlayerAPI* ProfilePictureDisplay::FindTarget() const {
    match::PlayerAPI* local = LocalStateOrNull();
    if (targetPlayer == TargetPlayer::LocalPlayer && local != nullptr) return local;
    for (match::PlayerAPI* api : match::PlayerAPI::InstancesInScene(gameObject().scene()))
        if (IsTargetPlayer(api)) return api;
    return nullptr;
}

void ProfilePictureDisplay::UpdateProfilePicture() {
    match::PlayerAPI* target = FindTarget();
    ui::Image* image = imageComponent.get();
    ProfilePictureDatabase* db = ProfilePictureDatabase::Instance();
    if (target == nullptr || image == nullptr || db == nullptr) return;
    // A null sprite leaves the picture already shown in place.
    if (auto sprite = db->GetSprite(target->profilePicId.get())) image->SetSprite(sprite);
}

}  // namespace zoo::presentation
