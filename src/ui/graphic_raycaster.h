#pragma once

#include "engine/component.h"

namespace zoo::ui {

/// Lets the pointer hit the graphics of the canvas on its object (those whose nearest enabled
/// canvas it is). A canvas without one is seen but cannot be clicked.
class GraphicRaycaster : public engine::Component {};

}  // namespace zoo::ui
