#pragma once

#include "ui/draw_list.h"

namespace zoo::gfx {
class Display;
class Renderer;
}  // namespace zoo::gfx

namespace zoo::ui {

/// The UI pass: the enabled root canvases, back to front, after the world.
struct UiRenderer {
    /// One frame's drawing as data (what tests read).
    static void Build(DrawList& out);
    /// Draws a built list: quads with their pictures, texts laid out at the canvas scale, each
    /// inside its clip rectangle.
    static void Draw(const DrawList& list, gfx::Renderer& renderer);
    /// Hooks the pass into the display's UI stage, so every frame draws the canvases.
    static void Attach(gfx::Display& display);
};

}  // namespace zoo::ui
