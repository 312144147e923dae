/*
 * Builds sprites from a texture and turns their pixel rect into texture coordinates.
 */
#include "gfx/sprite.h"

namespace zoo::gfx {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, engine::Vec2 pivot,
                                       float pixelsPerUnit) {
    if (!texture) return nullptr;
    // The size is read before the texture pointer is moved away.
    Rect whole{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    return Create(std::move(texture), whole, pivot, pixelsPerUnit);
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect rect,
                                       engine::Vec2 pivot, float pixelsPerUnit) {
    if (!texture) return nullptr;
    auto sprite = std::make_shared<Sprite>();
    sprite->texture = std::move(texture);
    sprite->rect = rect;
    sprite->pivot = pivot;
    // worldSize() divides by this, so zero or a negative value falls back to 100.
    sprite->pixelsPerUnit = pixelsPerUnit > 0.0f ? pixelsPerUnit : 100.0f;
    return sprite;
}

Rect Sprite::uv() const {
    // Without a usable size the whole texture is assumed. Otherwise x = 32 in a 128-pixel texture
    // gives 0.25.
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return {0, 0, 1, 1};
    float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
    return {rect.x / w, rect.y / h, rect.width / w, rect.height / h};
}

}  // namespace zoo::gfx
