/*
 * Turns a sprite and its object's transform into one screen-space quad, sized by the camera's
 * pixels per unit, and passes it to the renderer.
 */
#include "gfx/sprite_renderer.h"

#include <cmath>

#include "engine/transform.h"
#include "gfx/camera.h"
#include "gfx/renderer.h"

namespace zoo::gfx {

void SpriteRenderer::Draw(Renderer& renderer, const Camera& camera) const {
    if (!sprite || !sprite->texture || color.a <= 0.0f) return;
    engine::Vec3 scale = transform().lossyScale();
    engine::Vec2 size = sprite->worldSize();
    float ppu = camera.pixelsPerUnit();
    float w = size.x * std::fabs(scale.x) * ppu;
    float h = size.y * std::fabs(scale.y) * ppu;
    // A flip and a negative scale cancel out, and the size above uses the absolute scale, so
    // mirroring is carried by these flags alone.
    bool mirrorX = flipX != (scale.x < 0.0f);
    bool mirrorY = flipY != (scale.y < 0.0f);
    // A mirrored sprite turns about its pivot, so the pivot mirrors with it.
    engine::Vec2 pivot{mirrorX ? 1.0f - sprite->pivot.x : sprite->pivot.x,
                       mirrorY ? 1.0f - sprite->pivot.y : sprite->pivot.y};
    engine::Vec3 at = camera.WorldToScreenPoint(transform().position());
    Quad q;
    // Puts the pivot on the screen point: with w = 40, pivot 0.25 and at.x = 100 the left edge is
    // 90.
    q.rect = {at.x - pivot.x * w, at.y - pivot.y * h, w, h};
    q.color = color;
    q.texture = sprite->texture.get();
    q.uv = sprite->uv();
    q.rotation = transform().rotation();
    q.pivot = pivot;
    q.flipX = mirrorX;
    q.flipY = mirrorY;
    renderer.DrawQuad(q);
}

}  // namespace zoo::gfx
