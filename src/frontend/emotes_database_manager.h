#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/object.h"
#include "engine/task.h"
#include "frontend/main_menu_manager.h"
#include "frontend/menu_refresh.h"
#include "platform/json_util.h"
#include "sdui/sdui_models.h"

namespace zoo::frontend {

/// One row of the backend table `emotes`.
struct EmotesData {
    std::string id;
    std::optional<std::vector<std::string>> unlocked_emotes;
    /// "" for a free slot; null entries read as absent.
    std::optional<std::vector<std::optional<std::string>>> selected_emotes;

    static EmotesData FromJson(const platform::Json& json);
};

/// The client's emote collection: the emote templates it ships with (those named
/// "Emotes/<id>"), the emotes the player owns, drawn on the emotes screen, and the up to three
/// the player has chosen for matches, written back to the backend. The two shared collections
/// are what the in-match emote bar reads; markup's custom elements get emote icons from it.
class EmotesDatabaseManager : public engine::Component {
  public:
    /// The folder of the emote templates: "Emotes/<id>".
    static constexpr const char* kFolder = "Emotes/";

    static EmotesDatabaseManager* instance();
    /// Emote id to template name, in the templates' order; only ever grows.
    static std::vector<std::pair<std::string, std::string>> all_emotes;
    /// The chosen emotes; three absent entries until a load brings the player's.
    static std::vector<std::optional<std::string>> selected_emotes;

    engine::Ref<engine::Transform> shop_emotes;
    /// The emotes screen's list.
    engine::Ref<engine::Transform> my_emotes;
    int32_t selected_index = 0;
    int32_t non_selected_index = 3;

    /// Loads the templates and the player's row and rebuilds the list (emote data only).
    engine::Task<void> FetchUserProfile();
    /// The custom-element hook: an emote's picture (no button) at 75 x 75, or none.
    static engine::GameObject* InstantiateEmotePrefab(const std::string& id,
                                                      engine::Transform& parent);
    /// Redraws the shop (the "emotes_gems" navigation); the screen itself does not move.
    void ScrollToGems();
    void HandleLocalProfileFetched(const MainMenuManager::ProfileData& profile);
    void HandlePopupActionExecuted(const sdui::ActionPayload& action);

    /// The template name of an emote id, empty when there is none.
    static std::string TemplateOf(const std::string& id);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    static void LoadTemplates();
    engine::Task<void> Toggle(engine::Ref<engine::GameObject> entry, std::string emoteId,
                              std::string userId);

    MenuRefreshTokens refresh_;
    engine::EventToken authToken_ = 0;
};

}  // namespace zoo::frontend
