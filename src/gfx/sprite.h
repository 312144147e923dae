#pragma once

#include <memory>

#include "engine/vec.h"
#include "gfx/rect.h"
#include "gfx/texture.h"

namespace zoo::gfx {

/// A part of a texture with a pivot and a world size: what sprite renderers and UI images draw.
struct Sprite {
    std::shared_ptr<Texture> texture;
    /// The part of the texture, in texture pixels (from the top-left).
    Rect rect;
    /// The point the sprite is placed by, 0..1 of its size, y up: (0.5, 0.5) is the centre.
    engine::Vec2 pivot{0.5f, 0.5f};
    /// Texture pixels per world unit.
    float pixelsPerUnit = 100.0f;

    /// The whole texture with a centred pivot unless told otherwise. nullptr for no texture.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture,
                                          engine::Vec2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = 100.0f);
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect,
                                          engine::Vec2 pivot, float pixelsPerUnit = 100.0f);

    /// Size in world units.
    engine::Vec2 worldSize() const {
        return {rect.width / pixelsPerUnit, rect.height / pixelsPerUnit};
    }
    /// The rect as texture coordinates 0..1 (from the top-left).
    Rect uv() const;
};

}  // namespace zoo::gfx
