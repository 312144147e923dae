#pragma once

#include "engine/object.h"
#include "ui/event_interfaces.h"
#include "ui/geometry.h"
#include "ui/graphic.h"

namespace zoo::ui {

/// Base of the controls (buttons, input fields): interactability, which the canvas groups
/// above can take away, and a colour tint on the target graphic for each state. Tints are
/// applied every frame, so a group turning non-interactable shows at once.
class Selectable : public engine::Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
  public:
    enum class Transition { None, ColorTint };
    enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };
    struct ColorBlock {
        Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
        Color highlightedColor{0.961f, 0.961f, 0.961f, 1.0f};
        Color pressedColor{0.784f, 0.784f, 0.784f, 1.0f};
        Color selectedColor{0.961f, 0.961f, 0.961f, 1.0f};
        Color disabledColor{0.784f, 0.784f, 0.784f, 0.502f};
        float colorMultiplier = 1.0f;
    };

    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    /// The graphic that shows the state; defaults to the graphic on the same object.
    engine::Ref<Graphic> targetGraphic;

    bool interactable() const { return interactable_; }
    void SetInteractable(bool on);
    /// Own flag, active and enabled, and every canvas group above allows interaction.
    bool IsInteractable() const;
    SelectionState currentSelectionState() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;

  protected:
    void ApplyTint();
    bool isPointerInside_ = false;
    bool isPointerDown_ = false;
    bool hasSelection_ = false;

  private:
    bool interactable_ = true;
};

}  // namespace zoo::ui
