/*
 * Tracks press, hover and selection flags from pointer and selection events and shows the
 * resulting state as a tint on the target graphic. Handlers change a flag and reapply the tint,
 * which derives the state anew, so no state is stored that could go stale.
 */
#include "ui/selectable.h"

#include "engine/game_object.h"
#include "ui/canvas_group.h"
#include "ui/event_system.h"

namespace zoo::ui {

void Selectable::SetInteractable(bool on) {
    if (interactable_ == on) return;
    interactable_ = on;
    // Press and selection are given up, but hover is kept: a control enabled again under the
    // pointer shows as highlighted.
    if (!on) {
        isPointerDown_ = false;
        if (auto* es = EventSystem::current();
            es && es->currentSelectedGameObject() == &gameObject())
            es->SetSelectedGameObject(nullptr);
    }
    ApplyTint();
}

bool Selectable::IsInteractable() const {
    return interactable_ && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(gameObject());
}

// The order decides when several flags are set. A press whose pointer has slid off the control is
// no longer Pressed and shows as Selected if it holds the selection.
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (isPointerDown_ && isPointerInside_) return SelectionState::Pressed;
    if (hasSelection_) return SelectionState::Selected;
    if (isPointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::ApplyTint() {
    auto* g = targetGraphic.get();
    if (!g || transition != Transition::ColorTint) return;
    Color c = colors.normalColor;
    switch (currentSelectionState()) {
        case SelectionState::Normal:
            break;
        case SelectionState::Highlighted:
            c = colors.highlightedColor;
            break;
        case SelectionState::Pressed:
            c = colors.pressedColor;
            break;
        case SelectionState::Selected:
            c = colors.selectedColor;
            break;
        case SelectionState::Disabled:
            c = colors.disabledColor;
            break;
    }
    // The multiplier scales alpha too, so 0.5 also halves the opacity of the tint.
    float m = colors.colorMultiplier;
    g->SetTint({c.r * m, c.g * m, c.b * m, c.a * m});
}

// A graphic assigned beforehand takes precedence over the one on the same object.
void Selectable::Awake() {
    if (!targetGraphic) targetGraphic.Reset(GetComponent<Graphic>());
}

void Selectable::OnEnable() {
    ApplyTint();
}

// Resets the flags so that enabling again does not start with an old press or hover.
void Selectable::OnDisable() {
    isPointerDown_ = false;
    isPointerInside_ = false;
    hasSelection_ = false;
    if (auto* g = targetGraphic.get()) g->SetTint(Color::white());
}

// Canvas groups can change interactability without any call to this object, so the tint is
// refreshed each frame.
void Selectable::Update() {
    ApplyTint();
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable()) return;
    if (auto* es = EventSystem::current()) es->SetSelectedGameObject(&gameObject());
    isPointerDown_ = true;
    ApplyTint();
}

// Runs without an interactable check, so a press is released even if the control was blocked
// meanwhile.
void Selectable::OnPointerUp(PointerEventData&) {
    isPointerDown_ = false;
    ApplyTint();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    isPointerInside_ = true;
    ApplyTint();
}

void Selectable::OnPointerExit(PointerEventData&) {
    isPointerInside_ = false;
    ApplyTint();
}

void Selectable::OnSelect(BaseEventData&) {
    hasSelection_ = true;
    ApplyTint();
}

void Selectable::OnDeselect(BaseEventData&) {
    hasSelection_ = false;
    ApplyTint();
}

}  // namespace zoo::ui
