#pragma once

#include "engine/component.h"
#include "ui/geometry.h"

namespace zoo::ui {

class RectTransform;
struct DrawList;

/// What a graphic needs to emit its drawing: where it landed on screen this frame.
struct GraphicPlacement {
    Rect screenRect;     // pixels, y up
    float scale = 1.0f;  // canvas units to pixels along x (text sizes scale by it)
    Color color;         // the graphic's colour with its tint and the groups' alpha applied
    bool clipped = false;
    Rect clip;
};

/// Base of everything drawn on a canvas (images, texts). Draws in its RectTransform's
/// rectangle; catches pointer hits there when raycastTarget is set (whatever its alpha).
class Graphic : public engine::Component {
  public:
    Color color = Color::white();
    bool raycastTarget = true;

    /// A second colour multiplied in, owned by a control's colour transitions (a button's
    /// pressed or disabled look), so that the authored colour stays as set.
    Color tint() const { return tint_; }
    void SetTint(Color c) { tint_ = c; }

    RectTransform& rectTransform() const;

    /// Appends this graphic's drawing for one frame.
    virtual void Populate(DrawList& list, const GraphicPlacement& placement) const = 0;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  protected:
    /// The graphic's preferred size changed: lay its layout root out again.
    void SetLayoutDirty();

  private:
    Color tint_ = Color::white();
    mutable engine::Ref<RectTransform> rect_;
};

}  // namespace zoo::ui
