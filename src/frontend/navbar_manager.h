#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/vec.h"
#include "ui/rect_transform.h"

namespace zoo::frontend {

class NavButton;

/// The main menu's pager: the screens side by side in one row (`group`), one viewport wide at a
/// time, paged by the tab buttons and by horizontal swipes. Each screen gets a canvas of its own
/// so that only the shown screen draws at rest, and its neighbours while the row moves.
class NavbarManager : public engine::Component, public ui::IRectDimensionsListener {
  public:
    engine::Ref<NavButton> focused;
    /// The row of screens; its parent is the viewport, whose width W is one page.
    engine::Ref<ui::RectTransform> group;
    engine::Ref<engine::GameObject> bottomNavbarContainer;
    bool swipeEnabled = true;
    float minSwipeDistance = 100.0f;
    float maxSwipeTime = 0.5f;
    float smoothTime = 0.12f;
    float dragThreshold = 10.0f;
    std::vector<engine::Ref<NavButton>> buttons;
    std::vector<engine::Ref<ui::RectTransform>> screenRects;
    engine::Vec2 startTouchPosition{};
    float touchStartTime = 0.0f;
    bool trackSwipe = false;
    bool isDragging = false;
    float startGroupX = 0.0f;
    float moveVelocity = 0.0f;
    engine::Coroutine focusCoroutine, unfocusCoroutine, moveCoroutine;
    float currentTargetX = 0.0f;
    int32_t lastScreenWidth = 0, lastScreenHeight = 0;

    /// Switches to the tab of that button object; one without a tab button is ignored.
    void Focus(engine::GameObject* newButton);
    void NavigateNext();
    void NavigatePrevious();

    void AlignScreens();
    void HandleResize();
    /// Index of `focused` in `buttons`, or -1.
    int GetFocusedIndex() const;
    /// Only the focused screen's canvas (activeOnly), or it and its two neighbours.
    void SetCanvasesState(bool activeOnly);
    bool IsPointerOverHorizontalScrollRect(engine::Vec2 screenPosition) const;
    /// The page slide toward `currentTargetX`, one smoothing step per frame.
    engine::Routine MoveToGroup();
    engine::Routine DeferredFocus(int initialIndex, engine::Ref<ui::RectTransform> groupRect);

    void Start() override;
    void Update() override;
    void OnRectTransformDimensionsChange() override;

  private:
    float ViewportWidth() const;
    float GroupX() const;
    void SetGroupX(float x);
    void StopAnimations();
    void HandleSwipe();
};

}  // namespace zoo::frontend
