#pragma once

#include "engine/component.h"

namespace zoo::ui {

/// Clips the drawing and the pointer hits of everything below its object to its rectangle
/// (a scroll view's viewport).
class RectMask2D : public engine::Component {};

}  // namespace zoo::ui
