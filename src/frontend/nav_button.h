#pragma once

#include <memory>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/routine.h"

namespace zoo::gfx {
struct Sprite;
}
namespace zoo::ui {
class HorizontalLayoutGroup;
class Image;
class Text;
}  // namespace zoo::ui

namespace zoo::frontend {

/// One tab of the menu's bottom bar: its label, its icon and the screen it shows. The focus
/// animations are routines that the navbar runs on itself, about 0.1 s each.
class NavButton : public engine::Component {
  public:
    engine::Ref<ui::Text> text;
    /// Holds the icon image; its bottom padding lifts the icon of the focused tab.
    engine::Ref<ui::HorizontalLayoutGroup> icon;
    /// Found under `icon` when not authored.
    engine::Ref<ui::Image> iconImage;
    std::shared_ptr<gfx::Sprite> selectedSprite;
    std::shared_ptr<gfx::Sprite> unselectedSprite;
    engine::Ref<engine::GameObject> screen;
    std::shared_ptr<gfx::Sprite> originalSprite;
    bool isInitialized = false;

    /// Height the focused tab's icon rises by, in UI units.
    static constexpr float kLift = 30.0f;

    engine::Routine Focused();
    engine::Routine Unfocused();
    void InitializeIfNeeded();

    void Awake() override { InitializeIfNeeded(); }

  private:
    /// Label alpha `t` and icon lift round(kLift * t), halves to even.
    void Apply(float t);
};

}  // namespace zoo::frontend
