/*
 * Registers the builders that give server-driven popups and inline markup their appearance. Each
 * builder receives an empty root object and adds the components and children of one kind of
 * widget, using the small helpers above for anchors, labels and boxes. RegisterSduiLook returns
 * the names of the five element templates, and the popup template hands the same names to its own
 * drawer, so both refer to one set. Heights come from layout hints or content, while widths are
 * mostly left to the surrounding layout group.
 */
#include "sdui/sdui_look.h"

#include <memory>

#include "engine/game_object.h"
#include "engine/templates.h"
#include "sdui/server_driven_popup.h"
#include "ui/button.h"
#include "ui/canvas_group.h"
#include "ui/content_size_fitter.h"
#include "ui/image.h"
#include "ui/input_field.h"
#include "ui/layout_element.h"
#include "ui/layout_group.h"
#include "ui/rect_transform.h"
#include "ui/text.h"
#include "ui/ui_object.h"

namespace zoo::sdui {

using engine::GameObject;

namespace {

// Palette shared by the builders, as red, green, blue and alpha from 0 to 1. A change to kField
// shows on both input fields and reward tiles.
const ui::Color kInk{0.16f, 0.18f, 0.24f, 1.0f};
const ui::Color kPanel{0.97f, 0.95f, 0.90f, 1.0f};
const ui::Color kAccent{0.25f, 0.55f, 0.95f, 1.0f};
const ui::Color kField{1.0f, 1.0f, 1.0f, 1.0f};
const ui::Color kMuted{0.55f, 0.57f, 0.62f, 1.0f};

// Reuses an existing RectTransform, so a builder can call this repeatedly on its root and reach
// the same one.
ui::RectTransform& Rect(GameObject& object) {
    auto* rect = object.GetComponent<ui::RectTransform>();
    return rect ? *rect : *object.AddComponent<ui::RectTransform>();
}

// Stretches the rect over its parent, less the inset on every side: an inset of 12 in a box of 320
// by 110 leaves 296 by 86.
void Fill(ui::RectTransform& rect, float inset = 0.0f) {
    rect.SetAnchors({0, 0}, {1, 1});
    rect.SetOffsetMin({inset, inset});
    rect.SetOffsetMax({-inset, -inset});
}

/// Fixed size, in the middle of the parent whatever the parent's size.
void Centre(ui::RectTransform& rect, engine::Vec2 size) {
    rect.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rect.SetAnchoredPosition({0, 0});
    rect.SetSizeDelta(size);
}

// Adds a child that fills the parent with a margin of 12. The text is centred at first; callers
// that need another alignment change it on the returned component.
ui::Text& Label(ui::RectTransform& parent, const char* name, int size, ui::Color color) {
    auto* rect = ui::CreateUiObject(name, &parent);
    Fill(*rect, 12);
    auto* text = rect->gameObject().AddComponent<ui::Text>();
    text->SetFontSize(size);
    text->color = color;
    text->alignment = ui::TextAnchor::MiddleCenter;
    // Text takes no pointer hits, so they reach the box it lies on.
    text->raycastTarget = false;
    return *text;
}

/// A coloured box of that size whose height the layout keeps.
void Box(GameObject& root, engine::Vec2 size, ui::Color color) {
    Rect(root).SetSizeDelta(size);
    root.AddComponent<ui::Image>()->color = color;
    auto* hints = root.AddComponent<ui::LayoutElement>();
    // Minimum and preferred height are equal, so a layout group does not squeeze the box. No width
    // is hinted, which leaves the width to the layout.
    hints->SetMinHeight(size.y);
    hints->SetPreferredHeight(size.y);
}

}  // namespace

ElementTemplates RegisterSduiLook() {
    ElementTemplates templates{"SDUI/Text", "SDUI/Button", "SDUI/InputField", "SDUI/RewardItem",
                               "SDUI/Row"};

    engine::Templates::Register(templates.textPrefab, [](GameObject& root) {
        // Called for its effect alone: it makes sure the root has a RectTransform before the text
        // is added.
        Rect(root);
        auto* text = root.AddComponent<ui::Text>();
        text->SetFontSize(40);
        text->color = kInk;
        text->alignment = ui::TextAnchor::MiddleCenter;
        text->raycastTarget = false;
    });

    engine::Templates::Register(templates.buttonPrefab, [](GameObject& root) {
        Box(root, {320, 110}, kAccent);
        root.AddComponent<ui::Button>();
        Label(Rect(root), "Label", 40, ui::Color::white());
    });

    engine::Templates::Register(templates.inputFieldPrefab, [](GameObject& root) {
        Box(root, {600, 100}, kField);
        auto* field = root.AddComponent<ui::InputField>();
        ui::Text& placeholder = Label(Rect(root), "Placeholder", 36, kMuted);
        placeholder.alignment = ui::TextAnchor::MiddleLeft;
        placeholder.SetFontStyle(ui::FontStyle::Italic);
        ui::Text& text = Label(Rect(root), "Text", 36, kInk);
        text.alignment = ui::TextAnchor::MiddleLeft;
        // Linked last, since both text components must exist first.
        field->textComponent = &text;
        field->placeholder = &placeholder;
    });

    // A square tile in the middle of the item: a popup's column stretches the item across the
    // popup, and the picture keeps its shape on the tile.
    engine::Templates::Register(templates.rewardItemPrefab, [](GameObject& root) {
        // All parts derive from this size, so the item scales by changing it alone.
        constexpr engine::Vec2 kTile{160, 160};
        Rect(root).SetSizeDelta(kTile);
        auto* hints = root.AddComponent<ui::LayoutElement>();
        hints->SetMinHeight(kTile.y);
        hints->SetPreferredHeight(kTile.y);
        hints->SetPreferredWidth(kTile.x);
        auto* tile = ui::CreateUiObject("Tile", &Rect(root));
        Centre(*tile, kTile);
        tile->gameObject().AddComponent<ui::Image>()->color = kField;
        auto* icon = ui::CreateUiObject("ItemIcon", &Rect(root));
        // Leaves a border of 20 on each side: 160 less 40 gives a picture area of 120.
        Centre(*icon, kTile - engine::Vec2{40, 40});
        auto* picture = icon->gameObject().AddComponent<ui::Image>();
        picture->raycastTarget = false;
        picture->preserveAspect = true;
        ui::Text& quantity = Label(Rect(root), "ItemQuantity", 32, kInk);
        quantity.alignment = ui::TextAnchor::LowerRight;
        // Replaces the stretched anchors that Label set, so it must follow that call. The number
        // then stays in the corner of the tile, 12 from its edges, rather than moving to the
        // corner of a stretched item.
        Centre(quantity.rectTransform(), kTile - engine::Vec2{24, 24});
    });

    engine::Templates::Register(templates.rowPrefab, [](GameObject& root) {
        Rect(root).SetSizeDelta({100, 110});
        auto* layout = root.AddComponent<ui::HorizontalLayoutGroup>();
        layout->SetSpacing(20);
        layout->SetChildAlignment(ui::TextAnchor::MiddleCenter);
        layout->SetChildControlWidth(true);
        layout->SetChildControlHeight(true);
        // Children share the whole width: in a row 820 wide, three equal ones get (820 - 2 * 20) /
        // 3 = 260 each. Height is not expanded, so a button keeps its 110.
        layout->SetChildForceExpandWidth(true);
        layout->SetChildForceExpandHeight(false);
    });

    // The names are captured by value, because the builder can run after this function has
    // returned and its local is gone.
    engine::Templates::Register(kPopupTemplate, [templates](GameObject& root) {
        Fill(Rect(root));
        root.AddComponent<ui::CanvasGroup>();
        root.AddComponent<ui::Image>()->color = ui::Color(0, 0, 0, 0);
        auto* popup = root.AddComponent<ServerDrivenPopup>();
        // Drawer and material are made inside the builder, so each popup object has its own.
        popup->drawer = std::make_shared<WidgetMarkupDrawer>(templates);
        popup->blurMaterial = std::make_shared<PopupMaterial>();

        auto* content = ui::CreateUiObject("Content", &Rect(root));
        // Only the width of 900 lasts; the fitter below replaces the height with what the column
        // needs. Two rows of 110 give 40 + 110 + 20 + 110 + 40 = 320.
        content->SetSizeDelta({900, 400});
        content->gameObject().AddComponent<ui::Image>()->color = kPanel;
        auto* column = content->gameObject().AddComponent<ui::VerticalLayoutGroup>();
        column->SetPadding({40, 40, 40, 40});
        column->SetSpacing(20);
        column->SetChildAlignment(ui::TextAnchor::UpperCenter);
        column->SetChildControlWidth(true);
        column->SetChildControlHeight(true);
        column->SetChildForceExpandWidth(true);
        column->SetChildForceExpandHeight(false);
        content->gameObject().AddComponent<ui::ContentSizeFitter>()->SetVerticalFit(
            ui::ContentSizeFitter::FitMode::PreferredSize);
        // Points at the panel and not at the root, so whatever is parented there falls under the
        // column layout.
        popup->contentContainer = &content->transform();
    });
    return templates;
}

}  // namespace zoo::sdui
