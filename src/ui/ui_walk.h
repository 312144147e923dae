#pragma once

#include <vector>

#include "ui/graphic.h"

namespace zoo::ui {

class Canvas;

namespace detail {

/// A graphic as the frame sees it: where it is, how opaque, whether it can be hit.
struct PlacedGraphic {
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;  // nearest enabled canvas
    GraphicPlacement placement;
    bool raycastable = false;  // its canvas groups let pointer hits through to it
};

/// Every active, enabled graphic under a root canvas in drawing order (back first). One walk
/// serves drawing and raycasts, so what is hit is what is seen.
void WalkCanvas(Canvas& root, std::vector<PlacedGraphic>& out);

}  // namespace detail
}  // namespace zoo::ui
