#include "ui/image.h"

#include <algorithm>

#include "ui/draw_list.h"

namespace zoo::ui {

void Image::SetFillAmount(float amount) {
    fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
}

void Image::Populate(DrawList& list, const GraphicPlacement& p) const {
    DrawItem item = DrawItem::For(DrawItem::Kind::Quad, *this, p);
    if (type == Type::Filled) {
        if (fillAmount_ <= 0.0f) return;
        bool fromEnd = fillOrigin == FillOrigin::End;
        if (fillMethod == FillMethod::Horizontal) {
            float w = item.rect.width * fillAmount_;
            if (fromEnd) item.rect.x = item.rect.xMax() - w;
            item.rect.width = w;
            item.uv = {fromEnd ? 1.0f - fillAmount_ : 0.0f, 0.0f, fillAmount_, 1.0f};
        } else {
            float h = item.rect.height * fillAmount_;
            if (fromEnd) item.rect.y = item.rect.yMax() - h;
            item.rect.height = h;
            item.uv = {0.0f, fromEnd ? 1.0f - fillAmount_ : 0.0f, 1.0f, fillAmount_};
        }
    }
    if (item.rect.Empty()) return;
    list.items.push_back(item);
}

}  // namespace zoo::ui
