#pragma once

#include "engine/event.h"
#include "ui/selectable.h"

namespace zoo::ui {

/// A clickable control: onClick runs on a click while the button is interactable.
class Button : public Selectable, public IPointerClickHandler {
  public:
    engine::Event<> onClick;

    void OnPointerClick(PointerEventData& e) override;
};

}  // namespace zoo::ui
