/*
 * Gives a graphic its RectTransform, cached after the first lookup, and requests a new layout when
 * it is enabled or disabled.
 */
#include "ui/graphic.h"

#include "engine/game_object.h"
#include "ui/layout_rebuilder.h"
#include "ui/rect_transform.h"

namespace zoo::ui {

// Looks the component up again if the cached reference is empty, adding one if needed.
RectTransform& Graphic::rectTransform() const {
    if (!rect_) {
        auto* rt = GetComponent<RectTransform>();
        if (!rt) rt = gameObject().AddComponent<RectTransform>();
        rect_.Reset(rt);
    }
    return *rect_;
}

void Graphic::Awake() {
    rectTransform();
}

void Graphic::OnEnable() {
    SetLayoutDirty();
}

void Graphic::OnDisable() {
    SetLayoutDirty();
}

void Graphic::SetLayoutDirty() {
    LayoutRebuilder::MarkLayoutForRebuild(*this);
}

}  // namespace zoo::ui
