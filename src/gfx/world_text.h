#pragma once

#include <string>

#include "engine/vec.h"
#include "gfx/color.h"
#include "gfx/text_layout.h"
#include "gfx/world_renderer.h"

namespace zoo::gfx {

/// Text placed in the world (unit power labels): a box of `size` world units centred on the
/// object, the text anchored in it. Drawn at the pixel size the camera gives `fontSize`, so it
/// stays sharp at any zoom; a negative scale does not mirror it (labels stay readable).
class WorldText : public WorldRenderer {
  public:
    std::string text;
    /// Font size in world units (a line is a little taller).
    float fontSize = 0.35f;
    Color color = Color::white();
    bool bold = true;
    bool richText = true;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    /// The box in world units; a width above 0 wraps the text to it.
    engine::Vec2 size{2.0f, 0.5f};

    void Draw(Renderer& renderer, const Camera& camera) const override;
};

}  // namespace zoo::gfx
