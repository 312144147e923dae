#pragma once

#include "ui/draw_list.h"

namespace zoo::ui {

/// The UI pass: turns the enabled root canvases into one frame's draw list, back to front.
struct UiRenderer {
    static void Build(DrawList& out);
};

}  // namespace zoo::ui
