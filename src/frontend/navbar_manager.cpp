/*
 * Pages a row of screens sideways, one viewport width per tab, and keeps the tab buttons in step.
 * AlignScreens lists the buttons and lays their screens side by side; the row's x position then
 * decides which one is in view. Focus, reached from the navigation calls or the end of a swipe,
 * sets the target x and starts the tab animations and the slide. Drags, slides and resizes all
 * write that same x, so a drag stops the slide and a resize leaves the row alone while either is
 * active.
 */
#include "frontend/navbar_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game_object.h"
#include "engine/mathf.h"
#include "engine/task.h"
#include "engine/time.h"
#include "frontend/nav_button.h"
#include "gfx/input.h"
#include "gfx/screen.h"
#include "ui/canvas.h"
#include "ui/content_size_fitter.h"
#include "ui/event_system.h"
#include "ui/graphic_raycaster.h"
#include "ui/layout_group.h"
#include "ui/scroll_rect.h"

namespace zoo::frontend {

using engine::Ref;
using engine::Vec2;

namespace {

/// Snap distance of the page slide, in UI units.
constexpr float kSnapDistance = 2.0f;
/// A drag must be this much more horizontal than vertical to page.
constexpr float kHorizontalBias = 1.5f;
/// Share of the overshoot past either end that the row follows.
constexpr float kRubberBand = 0.3f;
/// A slow swipe pages once it has travelled this share of a page.
constexpr float kPageShare = 0.15f;

void FillParent(ui::RectTransform& rect, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot) {
    rect.SetAnchors(anchorMin, anchorMax);
    rect.SetPivot(pivot);
    rect.SetOffsetMin({0, 0});
    rect.SetOffsetMax({0, 0});
}

}  // namespace

// Measured on the row's parent, since the row itself is what moves. Gives 0 without a row or
// parent, and also before layout has run, which Start checks for.
float NavbarManager::ViewportWidth() const {
    auto* viewport = group ? group->parentRect() : nullptr;
    return viewport ? viewport->rect().width : 0.0f;
}

float NavbarManager::GroupX() const {
    return group ? group->anchoredPosition().x : 0.0f;
}

void NavbarManager::SetGroupX(float x) {
    if (group) group->SetAnchoredPosition({x, group->anchoredPosition().y});
}

// Gives -1 when nothing is focused or the focused button is not in the list; callers test for this
// before indexing.
int NavbarManager::GetFocusedIndex() const {
    if (!focused) return -1;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].get() == focused.get()) return static_cast<int>(i);
    return -1;
}

// Rebuilds the button list from the container, or else from the focused button's siblings,
// inactive ones included; with neither source the present list stays. List order defines the page
// order. It can run repeatedly, as components are added only where absent.
void NavbarManager::AlignScreens() {
    if (bottomNavbarContainer) {
        buttons.clear();
        for (auto* button : bottomNavbarContainer->GetComponentsInChildren<NavButton>(true))
            buttons.emplace_back(button);
    } else if (focused && focused->gameObject().parentObject()) {
        buttons.clear();
        for (auto* button :
             focused->gameObject().parentObject()->GetComponentsInChildren<NavButton>(true))
            buttons.emplace_back(button);
    }
    if (buttons.empty()) return;

    if (group) {
        // An active layout group or fitter would overwrite the anchors set below.
        if (auto* layout = group->GetComponent<ui::HorizontalLayoutGroup>())
            layout->SetEnabled(false);
        if (auto* fitter = group->GetComponent<ui::ContentSizeFitter>()) fitter->SetEnabled(false);
        // With the pivot on the left edge and the row as wide as the viewport, x = 0 shows page 0
        // and x = -width shows page 1.
        FillParent(*group, {0, 0}, {1, 1}, {0, 0.5f});
    }

    screenRects.clear();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        NavButton* button = buttons[i].get();
        auto* screen =
            button && button->screen ? button->screen->GetComponent<ui::RectTransform>() : nullptr;
        // A tab without a screen still uses up its page slot, because the position comes from the
        // button index; screenRects can therefore be shorter than the button list.
        if (!screen) continue;
        screenRects.emplace_back(screen);
        // Anchors count in row widths, so tab 2 spans 2 to 3 and sits two full pages to the right,
        // at any resolution, without a stored size.
        float left = static_cast<float>(i);
        FillParent(*screen, {left, 0}, {left + 1, 1}, {0.5f, 0.5f});
        screen->transform().SetLocalScale({1, 1, 1});
        auto& object = screen->gameObject();
        // A canvas per screen lets SetCanvasesState stop a page drawing without deactivating its
        // object; the raycaster gives that nested canvas its own pointer input.
        if (!object.GetComponent<ui::Canvas>()) object.AddComponent<ui::Canvas>();
        if (!object.GetComponent<ui::GraphicRaycaster>())
            object.AddComponent<ui::GraphicRaycaster>();
    }
}

// At rest only the focused page draws. During a slide or drag its direct neighbours draw too: with
// tab 2 focused, pages 1, 2 and 3 are on.
void NavbarManager::SetCanvasesState(bool activeOnly) {
    int focusedIndex = GetFocusedIndex();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        NavButton* button = buttons[i].get();
        if (!button || !button->screen) continue;
        auto* canvas = button->screen->GetComponent<ui::Canvas>();
        if (!canvas) continue;
        int index = static_cast<int>(i);
        bool on = activeOnly ? index == focusedIndex : std::abs(index - focusedIndex) < 2;
        canvas->SetEnabled(on);
    }
}

// Tells whether a press belongs to a sideways scroller, which would otherwise move together with
// the pages. A disabled or vertical-only scroller does not count.
bool NavbarManager::IsPointerOverHorizontalScrollRect(Vec2 screenPosition) const {
    auto* events = ui::EventSystem::current();
    if (!events) return false;
    for (const auto& hit : events->RaycastAll(screenPosition)) {
        if (!hit.gameObject) continue;
        auto* scroll = hit.gameObject->GetComponentInParent<ui::ScrollRect>();
        if (scroll && scroll->horizontal && scroll->enabled()) return true;
    }
    return false;
}

void NavbarManager::StopAnimations() {
    StopCoroutine(focusCoroutine);
    StopCoroutine(unfocusCoroutine);
    StopCoroutine(moveCoroutine);
    focusCoroutine = unfocusCoroutine = moveCoroutine = {};
}

// Ignores objects that are not listed tabs. Focusing the current tab again is allowed: it replays
// the focus animation and slides the row back to its page, which an abandoned swipe relies on.
void NavbarManager::Focus(engine::GameObject* newButton) {
    auto* button = newButton ? newButton->GetComponent<NavButton>() : nullptr;
    if (!button) return;
    StopAnimations();
    if (!group) return;
    auto found = std::find_if(buttons.begin(), buttons.end(),
                              [&](const Ref<NavButton>& b) { return b.get() == button; });
    if (found == buttons.end()) return;

    // Pages to the right need a negative x: index 2 with a 1080-unit viewport gives -2160.
    currentTargetX = -static_cast<float>(found - buttons.begin()) * ViewportWidth();
    focusCoroutine = StartCoroutine(button->Focused());
    // The previous tab has to be released before `focused` is overwritten, and `focused` has to
    // change before the slide starts, because MoveToGroup picks the canvases to show from it.
    if (focused && focused.get() != button) unfocusCoroutine = StartCoroutine(focused->Unfocused());
    focused = button;
    moveCoroutine = StartCoroutine(MoveToGroup());
}

// Wraps around: from the last of five tabs, (4 + 1) % 5 leads to tab 0. Swipes, in contrast, stop
// at the ends.
void NavbarManager::NavigateNext() {
    int index = GetFocusedIndex();
    int count = static_cast<int>(buttons.size());
    if (index < 0 || count < 2 || !buttons[(index + 1) % count]) return;
    Focus(&buttons[(index + 1) % count]->gameObject());
}

void NavbarManager::NavigatePrevious() {
    int index = GetFocusedIndex();
    int count = static_cast<int>(buttons.size());
    // Adding the count first keeps the remainder from going negative at index 0: (0 + 5 - 1) % 5
    // is 4.
    if (index < 0 || count < 2 || !buttons[(index + count - 1) % count]) return;
    Focus(&buttons[(index + count - 1) % count]->gameObject());
}

// Reads currentTargetX afresh on each frame, so a resize during the slide redirects it without a
// restart.
engine::Routine NavbarManager::MoveToGroup() {
    SetCanvasesState(false);
    if (!group) {
        SetCanvasesState(true);
        moveCoroutine = {};
        co_return;
    }
    while (group) {
        float x = GroupX();
        // Smoothing closes in on the target ever more slowly, so the last 2 units are jumped.
        // Clearing the handle then tells HandleResize that it may place the row directly.
        if (std::abs(x - currentTargetX) <= kSnapDistance) {
            SetGroupX(currentTargetX);
            SetCanvasesState(true);
            moveCoroutine = {};
            co_return;
        }
        SetGroupX(engine::Mathf::SmoothDamp(x, currentTargetX, moveVelocity, smoothTime,
                                            std::numeric_limits<float>::infinity(),
                                            engine::Time::deltaTime()));
        co_await engine::NextFrame{};
    }
}

// Finishes Start's work one frame later, when layout has had a chance to give the viewport a
// width; with a width of 0 each page offset would be 0.
engine::Routine NavbarManager::DeferredFocus(int initialIndex, Ref<ui::RectTransform> groupRect) {
    co_await engine::NextFrame{};
    if (groupRect) {
        currentTargetX = -static_cast<float>(initialIndex) * ViewportWidth();
        SetGroupX(currentTargetX);
    }
    SetCanvasesState(true);
    if (focused) focusCoroutine = StartCoroutine(focused->Focused());
}

// Places the row on the initial tab directly, without a slide. The screen size is recorded first
// so that the first Update does not take it for a resize.
void NavbarManager::Start() {
    lastScreenWidth = gfx::Screen::width();
    lastScreenHeight = gfx::Screen::height();
    AlignScreens();
    if (!focused) return;
    int index = GetFocusedIndex();
    if (index >= 0 && group) {
        // Layout may not have run yet, and the page offset depends on the viewport width.
        ui::Canvas::ForceUpdateCanvases();
        if (ViewportWidth() == 0.0f) {
            StartCoroutine(DeferredFocus(index, group));
            return;
        }
        currentTargetX = -static_cast<float>(index) * ViewportWidth();
        SetGroupX(currentTargetX);
    }
    SetCanvasesState(true);
    focusCoroutine = StartCoroutine(focused->Focused());
}

// Page offsets scale with the width: at index 2, going from 1080 to 1200 units moves the target
// from -2160 to -2400.
void NavbarManager::HandleResize() {
    if (buttons.empty()) AlignScreens();
    int index = GetFocusedIndex();
    if (index < 0 || !group) return;
    currentTargetX = -static_cast<float>(index) * ViewportWidth();
    // A running slide picks up the new target by itself, and a drag sets x from the pointer.
    if (!moveCoroutine.IsRunning() && !isDragging) SetGroupX(currentTargetX);
}

void NavbarManager::OnRectTransformDimensionsChange() {
    AlignScreens();
    HandleResize();
}

void NavbarManager::Update() {
    if (gfx::Screen::width() != lastScreenWidth || gfx::Screen::height() != lastScreenHeight) {
        lastScreenWidth = gfx::Screen::width();
        lastScreenHeight = gfx::Screen::height();
        HandleResize();
    }
    HandleSwipe();
}

// One gesture passes through three stages: the press records where it began, holding decides
// between paging and leaving it alone, and the release picks a tab. Clearing trackSwipe drops the
// gesture until the next press.
void NavbarManager::HandleSwipe() {
    if (!swipeEnabled || buttons.size() < 2 || !group) return;
    const float width = ViewportWidth();
    const gfx::PointerState& pointer = gfx::Input::pointer();

    if (pointer.pressedThisFrame) {
        if (IsPointerOverHorizontalScrollRect(pointer.position)) {
            trackSwipe = false;
            return;
        }
        startTouchPosition = pointer.position;
        touchStartTime = static_cast<float>(engine::Time::time());
        trackSwipe = true;
        isDragging = false;
        startGroupX = GroupX();
        return;
    }

    if (pointer.held && trackSwipe) {
        Vec2 travel = pointer.position - startTouchPosition;
        if (!isDragging) {
            // Too short to judge a direction yet; tracking goes on.
            if (travel.Magnitude() < dragThreshold) return;
            // Travel of (30, 20) still counts as vertical, since 30 is not more than 1.5 * 20;
            // (31, 20) starts a drag.
            if (std::abs(travel.x) <= kHorizontalBias * std::abs(travel.y)) {
                trackSwipe = false;  // a vertical gesture: the screen below takes it
                return;
            }
            isDragging = true;
            // The slide would otherwise keep pulling the row towards its old target against the
            // finger.
            StopCoroutine(moveCoroutine);
            moveCoroutine = {};
            SetCanvasesState(false);
        }
        float x = startGroupX + travel.x;
        float last = -static_cast<float>(buttons.size() - 1) * width;
        // Past either end the row follows at 0.3 of the overshoot. With three pages of 1000 units,
        // x = 100 becomes 30 and x = -2100 becomes -2030.
        if (x > 0)
            x *= kRubberBand;
        else if (x < last)
            x = last + kRubberBand * (x - last);
        SetGroupX(x);
        return;
    }

    if (!pointer.held && trackSwipe) {
        if (isDragging) {
            float dx = pointer.position.x - startTouchPosition.x;
            float elapsed = static_cast<float>(engine::Time::time()) - touchStartTime;
            float distance = std::abs(dx);
            // A slow drag must cover both the minimum distance and 0.15 of a page, 150 on a width
            // of 1000; a quick flick needs only the minimum.
            bool pages = distance >= std::max(minSwipeDistance, kPageShare * width) ||
                         (elapsed <= maxSwipeTime && distance >= minSwipeDistance);
            int index = GetFocusedIndex();
            int target = index;
            int count = static_cast<int>(buttons.size());
            // Moving right reveals the page on the left, hence the lower index. At the first or
            // last page the target stays the current tab.
            if (pages && dx > 0 && index > 0) target = index - 1;
            if (pages && dx < 0 && index >= 0 && index < count - 1) target = index + 1;
            // Also called when the tab is unchanged, so that the displaced row slides back into
            // place.
            if (target >= 0 && buttons[target]) Focus(&buttons[target]->gameObject());
            isDragging = false;
        }
        trackSwipe = false;
    }
}

}  // namespace zoo::frontend
