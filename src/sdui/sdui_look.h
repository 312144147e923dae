#pragma once

#include "sdui/widget_drawer.h"

namespace zoo::sdui {

/// Template names of the client's own look of server-driven content.
inline constexpr const char* kPopupTemplate = "SDUI/Popup";

/// Registers the popup and the element templates (text, button, input field, reward item,
/// row) of the placeholder look, drawn by code, and gives the element templates.
ElementTemplates RegisterSduiLook();

}  // namespace zoo::sdui
