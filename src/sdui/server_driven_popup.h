#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/transform.h"
#include "presentation/canvas_group_manager.h"
#include "sdui/markup_drawer.h"
#include "sdui/popup_actions.h"
#include "sdui/sdui_models.h"

namespace zoo::sdui {

/// Named float properties of a look; the popup's backdrop reads "_CircleRadius".
struct PopupMaterial {
    std::map<std::string, float> floats;
    float GetFloat(const std::string& name) const;
    void SetFloat(const std::string& name, float value) { floats[name] = value; }
};

/// The one modal popup of the client: draws a config's markup, runs its buttons' actions and
/// animates opening and closing. Only the popup queue shows it; `Set` is the panel base's, on the
/// canvas group of its object.
class ServerDrivenPopup : public presentation::CanvasGroupManager {
  public:
    /// Parent of the drawn content; its scale is animated.
    engine::Ref<engine::Transform> contentContainer;
    /// Makes the widgets of the markup (with the element templates of the look).
    std::shared_ptr<MarkupDrawer> drawer;
    std::shared_ptr<PopupMaterial> blurMaterial;

    bool IsOpen = false;
    std::optional<PopupConfig> currentConfig;
    std::function<void()> onClosedCallback;
    /// The inputs and buttons of the shown content.
    DrawnContent activeContent;
    /// The popup's own copy of `blurMaterial`, made at the first opening.
    std::shared_ptr<PopupMaterial> blurMaterialInstance;
    engine::Coroutine transitionCoroutine;

    /// Raised after a successful "invoke_function" action.
    static engine::Event<const ActionPayload&>& OnActionExecuted();
    /// The "emotes_gems" navigation target runs this when the emote collection has set it.
    static std::function<void()>& ScrollToGemsHook();

    std::optional<std::string> CurrentPopupId() const;

    void Show(PopupConfig config, std::function<void()> onClosed);
    /// Closes with the close transition; at once (callbacks included) when inactive. Closing a
    /// closed popup runs the close steps again.
    void Close();
    void OnButtonClicked(const std::optional<ActionPayload>& action);

    /// Input on or off while the popup stays visible (an edge-function call waits).
    void SetInteractable(bool interactable);
    /// Read from the canvas group that `Set` switches.
    bool visible() const;
    bool interactable() const;

  protected:
    void OnDestroy() override;

  private:
    engine::Routine InvokeEdgeFunction(ActionPayload action);
    void HandleNavigation(const std::string& target);
    void StartTransition(engine::Routine routine);
    engine::Routine TransitionIn();
    engine::Routine TransitionOut();
    void Apply(TransitionFrame frame);
    void FinishClose();
    void Render(const std::string& content);

    /// Counts showings, so a late edge-function reply closes only the popup that sent it.
    uint64_t showing_ = 0;
};

}  // namespace zoo::sdui
