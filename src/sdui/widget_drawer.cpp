/*
 * Turns a tree of markup elements into UI objects under a container. RenderChildNodes bundles its
 * arguments into a Pass, and RenderNode sends each element to the create method for its kind;
 * rows, grids, inline buttons and custom elements call RenderNode again for their children.
 * Buttons and inputs are recorded in the shared DrawnContent so they can be reached after drawing.
 * The dialect decides how much styling is applied and whether a missing template is logged. Icons
 * not found locally arrive later through a coroutine on the host.
 */
#include "sdui/widget_drawer.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/templates.h"
#include "sdui/icon_database.h"
#include "sdui/icon_download.h"
#include "ui/button.h"
#include "ui/canvas.h"
#include "ui/content_size_fitter.h"
#include "ui/flow_layout_group.h"
#include "ui/image.h"
#include "ui/input_field.h"
#include "ui/layout_element.h"
#include "ui/layout_group.h"
#include "ui/layout_rebuilder.h"
#include "ui/rect_transform.h"
#include "ui/text.h"
#include "ui/ui_object.h"

namespace zoo::sdui {

using engine::GameObject;
using engine::Log;

namespace {

// Lets the drawn content read a field without knowing the toolkit. Once the field is gone the text
// reads as empty.
class WidgetInput : public DrawnInput {
  public:
    explicit WidgetInput(ui::InputField* field) : field_(field) {}
    std::string text() const override { return field_ ? field_->text() : std::string(); }

  private:
    engine::Ref<ui::InputField> field_;
};

// Lets the drawn content switch a button on or off; a call after the button is gone does nothing.
class WidgetButton : public DrawnButton {
  public:
    explicit WidgetButton(ui::Button* button) : button_(button) {}
    void SetInteractable(bool interactable) override {
        if (button_) button_->SetInteractable(interactable);
    }

  private:
    engine::Ref<ui::Button> button_;
};

// Reuses a component the template already carries and adds one only when it is absent, so styling
// an object twice does not stack duplicates.
template <class T>
T* Ensure(GameObject& object) {
    if (T* existing = object.GetComponent<T>()) return existing;
    return object.AddComponent<T>();
}

/// The image of the child named `name`, else the item's own.
ui::Image* IconImage(GameObject& item) {
    // A child called ItemIcon that has no Image falls through to the item's own component.
    // CreateImageElement later checks which of the two it got.
    if (engine::Transform* child = item.transform().Find("ItemIcon"))
        if (auto* image = child->gameObject().GetComponent<ui::Image>()) return image;
    return item.GetComponent<ui::Image>();
}

// Gives null for an empty template name, which is why each caller tests the result before using
// it.
GameObject* Make(const std::string& templateName, engine::Transform& parent) {
    return templateName.empty() ? nullptr : engine::Instantiate(templateName, &parent);
}

// Prefers the ItemQuantity child, then falls back to a text found by searching the item and its
// descendants.
ui::Text* QuantityText(GameObject& item) {
    if (engine::Transform* child = item.transform().Find("ItemQuantity"))
        if (auto* text = child->gameObject().GetComponent<ui::Text>()) return text;
    return item.GetComponentInChildren<ui::Text>(true);
}

}  // namespace

// What one RenderChildNodes call shares with its whole recursion. The members are references to
// that call's arguments, so anything that runs after drawing, such as a click handler, must copy
// what it needs instead of keeping the Pass.
struct WidgetMarkupDrawer::Pass {
    MarkupDialect dialect;
    DrawnContent& content;
    const ClickHandler& onClick;
    const InstantiateCustomPrefabDelegate& customPrefab;
    engine::Component& host;

    bool inlineDialect() const { return dialect == MarkupDialect::Inline; }
    /// The inline renderer names a missing template; the popup makes nothing without a word.
    void Missing(const char* warning) const {
        if (inlineDialect()) Log::Warning(warning);
    }
};

void ApplyLayoutAttributes(GameObject& element, const LayoutSize& size) {
    // Without attributes the element gets no LayoutElement at all, so the template's own layout
    // stays as it was.
    if (!size.Any()) return;
    auto* hints = Ensure<ui::LayoutElement>(element);
    auto* rect = element.GetComponent<ui::RectTransform>();
    // Width goes to both the hint and the rectangle: a parent group that controls its children
    // reads the hint, while one that does not, like the column from EnsureVerticalLayout for
    // heights, leaves the rectangle's size in force. With width 120 and height -1, both widths
    // become 120 and the height is left alone.
    if (size.width && *size.width >= 0) {
        hints->SetPreferredWidth(*size.width);
        if (rect) rect->SetSizeWithCurrentAnchors(ui::Axis::Horizontal, *size.width);
    }
    if (size.height && *size.height >= 0) {
        hints->SetPreferredHeight(*size.height);
        if (rect) rect->SetSizeWithCurrentAnchors(ui::Axis::Vertical, *size.height);
    }
    if (size.minWidth && *size.minWidth >= 0) hints->SetMinWidth(*size.minWidth);
    if (size.minHeight && *size.minHeight >= 0) hints->SetMinHeight(*size.minHeight);
}

// Both parameters are taken by value so that they live in the coroutine frame across the wait; a
// reference to the caller's string could dangle by the time the download ends.
engine::Routine DownloadRewardIcon(std::string url, engine::Ref<ui::Image> targetImage) {
    auto fetching = FetchRewardIcon(url);
    IconFetch fetch = co_await fetching;
    if (fetch.sprite) {
        // The image may have been destroyed during the download. The sprite is then dropped
        // without a warning, since the fetch itself succeeded.
        if (targetImage) targetImage->SetSprite(fetch.sprite);
        co_return;
    }
    Log::Warning("Failed to download reward icon from: " + url + ". Error: " + fetch.error);
}

void WidgetMarkupDrawer::ClearContainer(engine::Transform& container) {
    for (engine::Transform* child : container.children()) engine::Destroy(&child->gameObject());
}

void WidgetMarkupDrawer::EnsureVerticalLayout(engine::Transform& target) {
    GameObject& object = target.gameObject();
    // Removes layout groups of other kinds first, because two groups on one object would both try
    // to place the same children.
    for (auto* group : object.GetComponents<ui::LayoutGroup>())
        if (!dynamic_cast<ui::VerticalLayoutGroup*>(group)) object.RemoveComponent(group);
    auto* column = Ensure<ui::VerticalLayoutGroup>(object);
    column->SetSpacing(15);
    column->SetPadding({10, 10, 10, 10});
    column->SetChildAlignment(ui::TextAnchor::UpperCenter);
    column->SetChildControlWidth(true);
    column->SetChildForceExpandWidth(true);
    // Widths are imposed by the column but heights are not, so each child must bring its own
    // height. The fitter below then makes the container as tall as the stacked children plus
    // spacing and padding.
    column->SetChildControlHeight(false);
    column->SetChildForceExpandHeight(false);
    auto* fitter = Ensure<ui::ContentSizeFitter>(object);
    fitter->SetVerticalFit(ui::ContentSizeFitter::FitMode::PreferredSize);
    fitter->SetHorizontalFit(ui::ContentSizeFitter::FitMode::Unconstrained);
}

// Updates the canvases first so that root sizes and scales are current, then lays out the target
// at once, which lets callers read final sizes in the same frame.
void WidgetMarkupDrawer::Rebuild(engine::Transform& target) {
    ui::Canvas::ForceUpdateCanvases();
    if (auto* rect = target.gameObject().GetComponent<ui::RectTransform>())
        ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
}

// Adds the elements in order after whatever the container already holds; emptying it is the
// separate job of ClearContainer.
void WidgetMarkupDrawer::RenderChildNodes(const std::vector<MarkupElement>& elements,
                                          engine::Transform& container, MarkupDialect dialect,
                                          DrawnContent& content, const ClickHandler& onClick,
                                          const InstantiateCustomPrefabDelegate& customPrefab,
                                          engine::Component& host) {
    Pass pass{dialect, content, onClick, customPrefab, host};
    for (const auto& element : elements) RenderNode(element, container, pass);
}

// Text, input and image elements are leaves here: any children they have in the markup are not
// drawn.
void WidgetMarkupDrawer::RenderNode(const MarkupElement& element, engine::Transform& parent,
                                    Pass& pass) {
    switch (element.kind) {
        case MarkupKind::Text:
            return CreateTextElement(element, parent, pass);
        case MarkupKind::Row:
            return CreateRowElement(element, parent, pass);
        case MarkupKind::Grid:
            return CreateGridElement(element, parent, pass);
        case MarkupKind::Button:
            return CreateButtonElement(element, parent, pass);
        case MarkupKind::Input:
            return CreateInputElement(element, parent, pass);
        case MarkupKind::Image:
            return CreateImageElement(element, parent, pass);
        case MarkupKind::CustomPrefab:
            return CreateCustomElement(element, parent, pass);
    }
}

void WidgetMarkupDrawer::CreateTextElement(const MarkupElement& element, engine::Transform& parent,
                                           Pass& pass) {
    GameObject* object = Make(templates_.textPrefab, parent);
    if (!object) return pass.Missing("[SDUIRenderer] Text prefab is missing!");
    auto* text = object->GetComponentInChildren<ui::Text>(true);
    if (text) {
        text->SetSupportRichText(true);
        text->SetText(element.text);
    }
    // The popup dialect keeps the template's own settings. Inline text wraps and claims spare
    // width, so texts sharing a row divide it between them.
    if (pass.inlineDialect()) {
        if (text) text->SetHorizontalOverflow(ui::Text::HorizontalWrapMode::Wrap);
        Ensure<ui::LayoutElement>(*object)->SetFlexibleWidth(1);
        // The page's column leaves heights to its children: a text is as tall as its lines.
        Ensure<ui::ContentSizeFitter>(*object)->SetVerticalFit(
            ui::ContentSizeFitter::FitMode::PreferredSize);
    }
}

void WidgetMarkupDrawer::CreateRowElement(const MarkupElement& element, engine::Transform& parent,
                                          Pass& pass) {
    GameObject* row = Make(templates_.rowPrefab, parent);
    // A row still appears without a template, because its children would otherwise be lost with
    // it. The popup dialect styles the fallback completely here; the inline one gets its settings
    // from the block below.
    if (!row) {
        pass.Missing("[SDUIRenderer] Row prefab is missing! Generating fallback.");
        row = &ui::CreateUiObject("Row", &parent)->gameObject();
        auto* layout = row->AddComponent<ui::HorizontalLayoutGroup>();
        if (!pass.inlineDialect()) {
            row->GetComponent<ui::RectTransform>()->SetSizeDelta({100, 20});
            layout->SetSpacing(3);
            layout->SetChildAlignment(ui::TextAnchor::MiddleCenter);
            layout->SetChildControlWidth(true);
            layout->SetChildControlHeight(true);
            layout->SetChildForceExpandWidth(true);
            layout->SetChildForceExpandHeight(true);
        }
    }
    // Applies to template rows and the fallback alike. The fallback has no ContentSizeFitter, so
    // the fitter step only touches templates that carry one.
    if (pass.inlineDialect()) {
        if (auto* layout = row->GetComponent<ui::HorizontalLayoutGroup>()) {
            layout->SetChildControlWidth(true);
            layout->SetChildForceExpandWidth(true);
        }
        if (auto* fitter = row->GetComponent<ui::ContentSizeFitter>()) {
            fitter->SetHorizontalFit(ui::ContentSizeFitter::FitMode::Unconstrained);
            fitter->SetVerticalFit(ui::ContentSizeFitter::FitMode::PreferredSize);
        }
        // The default of 30 must come before the markup attributes so that they can override it:
        // minHeight 50 replaces it, and a row without minHeight keeps 30.
        Ensure<ui::LayoutElement>(*row)->SetMinHeight(30);
        ApplyLayoutAttributes(*row, element.size);
    }
    for (const auto& child : element.children) RenderNode(child, row->transform(), pass);
}

// Built in code, so it needs no template and looks the same in both dialects. The width is left to
// the parent, and the height grows as the flow wraps children onto further lines.
void WidgetMarkupDrawer::CreateGridElement(const MarkupElement& element, engine::Transform& parent,
                                           Pass& pass) {
    GameObject& grid = ui::CreateUiObject("Grid", &parent)->gameObject();
    auto* flow = grid.AddComponent<ui::FlowLayoutGroup>();
    flow->SetSpacing({15, 15});
    flow->SetPadding({10, 10, 10, 10});
    flow->SetChildAlignment(ui::TextAnchor::UpperCenter);
    auto* fitter = grid.AddComponent<ui::ContentSizeFitter>();
    fitter->SetVerticalFit(ui::ContentSizeFitter::FitMode::PreferredSize);
    fitter->SetHorizontalFit(ui::ContentSizeFitter::FitMode::Unconstrained);
    grid.AddComponent<ui::LayoutElement>();
    ApplyLayoutAttributes(grid, element.size);
    for (const auto& child : element.children) RenderNode(child, grid.transform(), pass);
}

void WidgetMarkupDrawer::CreateButtonElement(const MarkupElement& element,
                                             engine::Transform& parent, Pass& pass) {
    GameObject* object = Make(templates_.buttonPrefab, parent);
    if (!object) return pass.Missing("[SDUIRenderer] Button prefab is missing!");
    auto* button = object->GetComponentInChildren<ui::Button>(true);
    if (button) {
        // The handler and action are copied into the closure because clicks come after drawing,
        // when the Pass and possibly the element no longer exist.
        ClickHandler onClick = pass.onClick;
        std::optional<ActionPayload> action = element.action;
        button->onClick.Subscribe([onClick, action] { onClick(action); });
        pass.content.buttons.push_back(std::make_shared<WidgetButton>(button));
    }
    auto* label = object->GetComponentInChildren<ui::Text>(true);
    // A popup button shows its text in the label and ignores children. An inline button blanks the
    // label, since its children supply the visible content.
    if (!pass.inlineDialect()) {
        if (label) label->SetText(element.text);
        return;
    }
    ApplyLayoutAttributes(*object, element.size);
    if (label) label->SetText("");
    for (const auto& child : element.children) RenderNode(child, object->transform(), pass);
}

void WidgetMarkupDrawer::CreateInputElement(const MarkupElement& element, engine::Transform& parent,
                                            Pass& pass) {
    GameObject* object = Make(templates_.inputFieldPrefab, parent);
    if (!object) return pass.Missing("[SDUIRenderer] Input Field prefab is missing!");
    auto* field = object->GetComponentInChildren<ui::InputField>(true);
    // Without an InputField the object stays in place but no input is registered for it.
    if (!field) return;
    // The placeholder can be absent or something other than a Text; the cast gives null in both
    // cases and the hint is skipped.
    if (auto* placeholder = dynamic_cast<ui::Text*>(field->placeholder.get()))
        placeholder->SetText(element.Attribute("placeholder"));
    if (element.password) field->contentType = ui::InputField::ContentType::Password;
    // Registers the field under its markup id, so its text can be read at the time it is needed.
    pass.content.AddInput(element.inputId, std::make_shared<WidgetInput>(field));
}

void WidgetMarkupDrawer::CreateImageElement(const MarkupElement& element, engine::Transform& parent,
                                            Pass& pass) {
    GameObject* item = Make(templates_.rewardItemPrefab, parent);
    if (!item) return pass.Missing("[SDUIRenderer] Reward Item prefab is missing!");
    ui::Image* icon = IconImage(*item);
    if (ui::Text* quantity = QuantityText(*item)) quantity->SetText(element.Attribute("quantity"));
    auto sprite = FindRewardIcon(element.Attribute("id"), element.Attribute("resourcepath"));
    std::string url = element.Attribute("iconurl");
    // A local icon wins over the URL, so a download starts only when the lookup by id and resource
    // path finds nothing. With neither, the template's image stays.
    if (sprite && icon) {
        icon->SetSprite(sprite);
    } else if (!url.empty() && icon) {
        pass.host.StartCoroutine(DownloadRewardIcon(url, engine::Ref<ui::Image>(icon)));
    }
    if (!pass.inlineDialect()) return;
    // Stretches the icon across the item with a margin of 5 on each side, so a 100 by 100 item
    // shows a 90 by 90 icon area. This is skipped when the icon is the item's own image, as it
    // would re-anchor the whole item within its parent.
    if (icon && &icon->gameObject() != item) {
        icon->preserveAspect = true;
        if (auto* rect = icon->gameObject().GetComponent<ui::RectTransform>()) {
            rect->SetAnchors({0, 0}, {1, 1});
            rect->SetOffsetMin({5, 5});
            rect->SetOffsetMax({-5, -5});
        }
    }
    ApplyLayoutAttributes(*item, element.size);
}

// An empty id, no delegate, or a delegate that returns null draws nothing, children included, and
// logs nothing in either dialect. Otherwise size and children are applied in both dialects.
void WidgetMarkupDrawer::CreateCustomElement(const MarkupElement& element,
                                             engine::Transform& parent, Pass& pass) {
    std::string id = element.Attribute("id");
    if (id.empty() || !pass.customPrefab) return;
    GameObject* made = pass.customPrefab(id, parent);
    if (!made) return;
    ApplyLayoutAttributes(*made, element.size);
    for (const auto& child : element.children) RenderNode(child, made->transform(), pass);
}

}  // namespace zoo::sdui
