#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/transform.h"
#include "sdui/markup_drawer.h"

namespace zoo::sdui {

/// Draws server markup straight into a screen (the shop's page) in the inline dialect. It runs
/// no action itself: every click hands the button's action to `OnActionTriggered`.
class SDUIRenderer : public engine::Component {
  public:
    /// This renderer's own custom-element hook, tried before the shared one.
    InstantiateCustomPrefabDelegate OnInstantiateCustomPrefab;
    /// The hook shared by all renderers and the popup.
    static InstantiateCustomPrefabDelegate& GlobalOnInstantiateCustomPrefab() {
        return GlobalCustomPrefabHook();
    }

    /// Makes the widgets (with the element templates of the look).
    std::shared_ptr<MarkupDrawer> drawer;
    /// The inputs and buttons of the last drawing.
    DrawnContent activeContent;
    std::function<void(const ActionPayload&)> OnActionTriggered;

    /// Replaces the content of `targetParent` with the drawing of the markup.
    void Render(const std::string& xmlContent, engine::Transform& targetParent);
    void OnButtonClicked(const std::optional<ActionPayload>& action);
};

}  // namespace zoo::sdui
