#pragma once

#include <memory>

#include "gfx/color.h"
#include "gfx/sprite.h"
#include "gfx/world_renderer.h"

namespace zoo::gfx {

/// Draws a sprite at its object's position, rotation and scale (a negative scale mirrors it),
/// placed by the sprite's pivot and tinted by `color`.
class SpriteRenderer : public WorldRenderer {
  public:
    std::shared_ptr<Sprite> sprite;
    Color color = Color::white();
    bool flipX = false;
    bool flipY = false;

    void Draw(Renderer& renderer, const Camera& camera) const override;
};

}  // namespace zoo::gfx
