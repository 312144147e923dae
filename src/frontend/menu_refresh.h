#pragma once

#include "engine/event.h"
#include "engine/object.h"
#include "frontend/main_menu_manager.h"
#include "sdui/server_driven_popup.h"

namespace zoo::frontend {

/// The two announcements after which a backend-drawn screen is out of date: the local profile
/// was read, or a server-driven popup ran an action (a purchase, a reward).
struct MenuRefreshTokens {
    engine::EventToken profile = 0;
    engine::EventToken popup = 0;

    template <class Screen>
    void Subscribe(Screen* screen) {
        engine::Ref<Screen> self(screen);
        profile = MainMenuManager::OnLocalProfileFetched().Subscribe(
            [self](const MainMenuManager::ProfileData& read) {
                if (self) self->HandleLocalProfileFetched(read);
            });
        popup = sdui::ServerDrivenPopup::OnActionExecuted().Subscribe(
            [self](const sdui::ActionPayload& action) {
                if (self) self->HandlePopupActionExecuted(action);
            });
    }
    void Unsubscribe() {
        MainMenuManager::OnLocalProfileFetched().Unsubscribe(profile);
        sdui::ServerDrivenPopup::OnActionExecuted().Unsubscribe(popup);
    }
};

}  // namespace zoo::frontend
