/*
 * Draws a world label by converting its font size and box from world units to pixels, laying the
 * text out through the `LayoutText` cache and centring the box on the object's screen position.
 */
#include "gfx/world_text.h"

#include <cmath>

#include "engine/transform.h"
#include "gfx/camera.h"
#include "gfx/renderer.h"

namespace zoo::gfx {

void WorldText::Draw(Renderer& renderer, const Camera& camera) const {
    if (text.empty() || color.a <= 0.0f) return;
    engine::Vec3 scale = transform().lossyScale();
    float ppu = camera.pixelsPerUnit();
    TextStyle style;
    // Whole pixel sizes: a camera zoom then makes a handful of layouts, not one per frame.
    style.fontSize = std::round(fontSize * std::fabs(scale.y) * ppu);
    // Sizes below half a pixel round to 0 and are skipped.
    if (style.fontSize < 1.0f) return;
    style.color = color;
    style.bold = bold;
    style.richText = richText;
    float boxW = size.x * std::fabs(scale.x) * ppu;
    float boxH = size.y * std::fabs(scale.y) * ppu;
    // Width 0 turns wrapping off.
    auto layout = LayoutText(text, style, boxW > 0.0f ? boxW : 0.0f);
    engine::Vec3 at = camera.WorldToScreenPoint(transform().position());
    renderer.DrawText(*layout, {at.x - boxW * 0.5f, at.y - boxH * 0.5f, boxW, boxH}, alignment);
}

}  // namespace zoo::gfx
