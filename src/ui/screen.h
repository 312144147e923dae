#pragma once

#include "engine/vec.h"

namespace zoo::ui {

/// The size of the drawing surface in pixels, which root canvases fill. The window layer sets
/// it when the window opens or resizes; headless runs and tests set it themselves (default
/// 1080 x 1920, the portrait reference resolution).
struct Screen {
    static int width();
    static int height();
    static engine::Vec2 size();
    static void SetSize(int width, int height);
};

}  // namespace zoo::ui
