/*
 * Small helpers that build the menu's canvases, rectangles, images, texts and buttons in code. The
 * rectangle helpers create an object, the `Add` helpers put a graphic on an existing one, and
 * `MakeButton` combines both. The returned pointers let callers adjust what was made.
 */
#include "frontend/menu_widgets.h"

#include "ui/button.h"
#include "ui/canvas.h"
#include "ui/canvas_scaler.h"
#include "ui/graphic_raycaster.h"
#include "ui/image.h"
#include "ui/text.h"
#include "ui/ui_object.h"

namespace zoo::frontend {

ui::RectTransform* MakeCanvas(const std::string& name, int sortingOrder) {
    auto* rect = ui::CreateUiObject(name);
    // The menu is laid out for the portrait reference only: a window of another shape gets
    // the whole portrait with bars beside or above it, as the match screen does.
    rect->gameObject().AddComponent<ui::CanvasScaler>()->boxToReference = true;
    rect->gameObject().AddComponent<ui::Canvas>()->SetSortingOrder(sortingOrder);
    rect->gameObject().AddComponent<ui::GraphicRaycaster>();
    return rect;
}

// Zero offsets on stretched anchors make the rectangle follow its parent's size; callers move a
// single edge afterwards to leave room for a header or hint.
ui::RectTransform* MakeFill(const std::string& name, ui::RectTransform* parent) {
    auto* rect = ui::CreateUiObject(name, parent);
    rect->SetAnchors({0, 0}, {1, 1});
    rect->SetOffsetMin({0, 0});
    rect->SetOffsetMax({0, 0});
    return rect;
}

// The anchor is also the pivot, so the position is measured between matching points of parent and
// child. Anchor {1, 0.5} with position {-40, 0} puts the right edge 40 units inside the parent's
// right edge.
ui::RectTransform* MakeAt(const std::string& name, ui::RectTransform* parent, engine::Vec2 anchor,
                          engine::Vec2 position, engine::Vec2 size) {
    auto* rect = ui::CreateUiObject(name, parent);
    rect->SetAnchors(anchor, anchor);
    rect->SetPivot(anchor);
    // With both anchors at one point the size delta is the actual size, independent of the
    // parent's.
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(position);
    return rect;
}

ui::Image* AddImage(ui::RectTransform* rect, ui::Color color) {
    auto* image = rect->gameObject().AddComponent<ui::Image>();
    image->color = color;
    return image;
}

ui::Text* AddText(ui::RectTransform* rect, const std::string& text, int size, ui::Color color,
                  ui::TextAnchor alignment) {
    auto* label = rect->gameObject().AddComponent<ui::Text>();
    label->SetFontSize(size);
    label->color = color;
    label->alignment = alignment;
    // Text lets pointer hits through, so a label does not cover the button or scroll area behind
    // it.
    label->raycastTarget = false;
    label->SetText(text);
    return label;
}

ui::Button* MakeButton(const std::string& name, ui::RectTransform* parent, engine::Vec2 anchor,
                       engine::Vec2 position, engine::Vec2 size, const std::string& label,
                       ui::Color color, int fontSize) {
    auto* rect = MakeAt(name, parent, anchor, position, size);
    AddImage(rect, color);
    auto* button = rect->gameObject().AddComponent<ui::Button>();
    // The label is a child filling the button, which draws it over the background image and lets
    // callers find it by name.
    AddText(MakeFill("Label", rect), label, fontSize, ui::Color::white());
    return button;
}

}  // namespace zoo::frontend
