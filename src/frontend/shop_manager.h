#pragma once

#include <set>
#include <string>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "frontend/main_menu_manager.h"
#include "frontend/menu_refresh.h"
#include "sdui/sdui_models.h"

namespace zoo::sdui {
class SDUIRenderer;
}

namespace zoo::frontend {

/// The shop screen, drawn entirely from the backend: the "shop" function's page drawn with the
/// inline renderer, whose "invoke_function" buttons call the functions they name. After a
/// successful purchase the reply popup is shown, the profile reloaded and the page drawn again.
class ShopManager : public engine::Component {
  public:
    /// The first live shop; a later one removes its own object.
    static ShopManager* Instance();

    engine::Ref<sdui::SDUIRenderer> sduiRenderer;
    /// Where the page is drawn; when absent, the shop's own object.
    engine::Ref<engine::Transform> shopContainer;

    void FetchAndRenderShop();
    void HandleActionTriggered(const sdui::ActionPayload& action);
    void HandlePopupActionExecuted(const sdui::ActionPayload& action);
    void HandleLocalProfileFetched(const MainMenuManager::ProfileData& profile);
    void HandleAuthStateChanged(const std::string& state);

    engine::Routine FetchShopCoroutine();
    engine::Routine ExecuteActionCoroutine(sdui::ActionPayload action);

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    sdui::SDUIRenderer* FindRenderer(bool anywhere);
    static bool SignedIn();

    MenuRefreshTokens refresh_;
    engine::EventToken authToken_ = 0;
    /// Calls in flight by function and body: a second click on the same button waits for the
    /// first call, so a double tap cannot buy twice.
    std::set<std::string> actionsInFlight_;
};

}  // namespace zoo::frontend
