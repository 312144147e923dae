#pragma once

#include <vector>

#include "engine/component.h"

namespace zoo::ui {

class RectTransform;

/// The root of a drawn UI tree. A root canvas (no enabled canvas above it) covers the screen:
/// its rectangle is the screen size divided by its scale factor (a scaler that boxes to its
/// reference gives the reference size instead), its Transform is scaled by the factor and
/// centred on the screen, so positions below it are in canvas units while world positions are
/// screen pixels. Root canvases draw in sortingOrder (then enable order), each
/// tree front to back by child order: later siblings on top.
///
/// A nested canvas draws inside its parent's order; disabling it (SetEnabled(false)) hides its
/// subtree and takes it out of raycasts while its objects stay active, which is cheap for
/// screens that scroll out of view.
class Canvas : public engine::Component {
  public:
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }

    /// Canvas units to screen pixels. A root canvas takes it from its CanvasScaler, else from
    /// SetScaleFactor; a nested canvas reports its root's.
    float scaleFactor() const;
    void SetScaleFactor(float factor);

    bool isRootCanvas() const;
    /// The topmost enabled canvas at or above this one.
    Canvas* rootCanvas() const;

    /// Scales every root canvas to the screen and rebuilds dirty layouts now. Runs every frame
    /// after LateUpdate; call it where code must read laid-out sizes in the same frame.
    static void ForceUpdateCanvases();
    /// Enabled root canvases in drawing order (back first).
    static std::vector<Canvas*> RootCanvases();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void DriveRootRect();
    int sortingOrder_ = 0;
    float scaleFactor_ = 1.0f;
};

/// The nearest enabled canvas at or above the object (nullptr when none).
Canvas* FindCanvas(const engine::GameObject& object);

}  // namespace zoo::ui
