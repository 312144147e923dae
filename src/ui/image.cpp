/*
 * Reports a sprite's size to the layout and emits at most one quad per frame. Populate first fits
 * the rectangle to the sprite's aspect, then cuts it to the filled part, and last maps that part
 * into the sprite's area of the texture.
 */
#include "ui/image.h"

#include <algorithm>

#include "ui/draw_list.h"

namespace zoo::ui {

namespace {
// Sprite pixels per canvas unit at a sprite's own pixels-per-unit of 100.
constexpr float kReferencePixelsPerUnit = 100.0f;

// A 64 pixel sprite at 50 pixels per unit gives 128 canvas units; a pixels-per-unit of zero or
// less leaves the pixel count unchanged.
float SpriteUnits(const gfx::Sprite& s, float pixels) {
    return s.pixelsPerUnit > 0 ? pixels * kReferencePixelsPerUnit / s.pixelsPerUnit : pixels;
}
}  // namespace

void Image::SetSprite(std::shared_ptr<gfx::Sprite> sprite) {
    if (sprite == sprite_) return;
    sprite_ = std::move(sprite);
    SetLayoutDirty();
}

void Image::SetFillAmount(float amount) {
    fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
}

float Image::preferredWidth() const {
    return sprite_ ? SpriteUnits(*sprite_, sprite_->rect.width) : -1.0f;
}

float Image::preferredHeight() const {
    return sprite_ ? SpriteUnits(*sprite_, sprite_->rect.height) : -1.0f;
}

void Image::Populate(DrawList& list, const GraphicPlacement& p) const {
    DrawItem item = DrawItem::For(DrawItem::Kind::Quad, *this, p);
    Rect part{0.0f, 0.0f, 1.0f, 1.0f};  // of the picture, from its top-left
    if (sprite_ && preserveAspect && sprite_->rect.height > 0 && item.rect.height > 0) {
        float aspect = sprite_->rect.width / sprite_->rect.height;
        Rect& r = item.rect;
        // A 200 by 100 rectangle with a square sprite is too wide, so it becomes 100 wide and
        // moves 50 right.
        if (r.width / r.height > aspect) {
            float w = r.height * aspect;
            r = {r.x + (r.width - w) * 0.5f, r.y, w, r.height};
        } else {
            float h = r.width / aspect;
            r = {r.x, r.y + (r.height - h) * 0.5f, r.width, h};
        }
    }
    if (type == Type::Filled) {
        if (fillAmount_ <= 0.0f) return;
        float f = fillAmount_;
        bool fromEnd = fillOrigin == FillOrigin::End;
        Rect& r = item.rect;
        if (fillMethod == FillMethod::Horizontal) {
            float w = r.width * f;
            // The far edge must be read before the width shrinks.
            if (fromEnd) r.x = r.xMax() - w;
            r.width = w;
            part = {fromEnd ? 1.0f - f : 0.0f, 0.0f, f, 1.0f};
        } else {
            float h = r.height * f;
            if (fromEnd) r.y = r.yMax() - h;
            r.height = h;
            // Picture coordinates run down from the top while the screen's y runs up, so a quarter
            // fill from the bottom shows the part starting at 0.75.
            part = {0.0f, fromEnd ? 0.0f : 1.0f - f, 1.0f, f};
        }
    }
    if (item.rect.Empty()) return;
    if (sprite_ && sprite_->texture) {
        Rect s = sprite_->uv();
        item.texture = sprite_->texture.get();
        item.uv = {s.x + part.x * s.width, s.y + part.y * s.height, part.width * s.width,
                   part.height * s.height};
    } else {
        item.uv = part;
    }
    list.items.push_back(item);
}

}  // namespace zoo::ui
