#pragma once

#include <vector>

#include "gfx/texture.h"
#include "ui/graphic.h"

namespace zoo::ui {

/// One thing to draw, in screen pixels (y up), back to front.
struct DrawItem {
    enum class Kind { Quad, Text };
    Kind kind = Kind::Quad;
    Rect rect;
    /// The picture (nullptr: a plain quad) and the part of it to show, 0..1 from its top-left.
    const gfx::Texture* texture = nullptr;
    Rect uv{0.0f, 0.0f, 1.0f, 1.0f};
    Color color;
    bool clipped = false;
    Rect clip;
    float scale = 1.0f;
    /// The component that made the item (a Text for text items, an Image for pictures); valid
    /// while the frame is being drawn.
    const Graphic* source = nullptr;

    /// An item of that kind covering the graphic's placement.
    static DrawItem For(Kind kind, const Graphic& source, const GraphicPlacement& p) {
        DrawItem item;
        item.kind = kind;
        item.rect = p.screenRect;
        item.color = p.color;
        item.clipped = p.clipped;
        item.clip = p.clip;
        item.scale = p.scale;
        item.source = &source;
        return item;
    }
};

/// A frame's UI drawing: built by UiRenderer::Build, consumed by the drawing layer.
struct DrawList {
    std::vector<DrawItem> items;
    void Clear() { items.clear(); }
};

}  // namespace zoo::ui
