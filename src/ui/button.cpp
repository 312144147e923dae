/*
 * Turns a pointer click into onClick, ignoring clicks while not interactable.
 */
#include "ui/button.h"

namespace zoo::ui {

void Button::OnPointerClick(PointerEventData&) {
    if (!IsInteractable()) return;
    onClick.Invoke();
}

}  // namespace zoo::ui
