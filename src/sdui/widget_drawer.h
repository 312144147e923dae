#pragma once

#include <string>

#include "engine/object.h"
#include "engine/routine.h"
#include "sdui/markup_drawer.h"

namespace zoo::ui {
class Image;
}

namespace zoo::sdui {

/// The element templates of a look: names of registered object templates. An empty name makes
/// that kind of element produce nothing (rows have a built-in fallback).
struct ElementTemplates {
    std::string textPrefab;
    std::string buttonPrefab;
    std::string inputFieldPrefab;
    std::string rewardItemPrefab;
    std::string rowPrefab;
};

/// Draws markup with the UI toolkit: texts, rows, grids, buttons, inputs, reward items and
/// custom elements made from the element templates.
class WidgetMarkupDrawer : public MarkupDrawer {
  public:
    explicit WidgetMarkupDrawer(ElementTemplates templates) : templates_(std::move(templates)) {}

    const ElementTemplates& templates() const { return templates_; }

    void ClearContainer(engine::Transform& container) override;
    void EnsureVerticalLayout(engine::Transform& target) override;
    void Rebuild(engine::Transform& target) override;
    void RenderChildNodes(const std::vector<MarkupElement>& elements, engine::Transform& container,
                          MarkupDialect dialect, DrawnContent& content, const ClickHandler& onClick,
                          const InstantiateCustomPrefabDelegate& customPrefab,
                          engine::Component& host) override;

  private:
    struct Pass;
    void RenderNode(const MarkupElement& element, engine::Transform& parent, Pass& pass);
    void CreateTextElement(const MarkupElement& element, engine::Transform& parent, Pass& pass);
    void CreateRowElement(const MarkupElement& element, engine::Transform& parent, Pass& pass);
    void CreateGridElement(const MarkupElement& element, engine::Transform& parent, Pass& pass);
    void CreateButtonElement(const MarkupElement& element, engine::Transform& parent, Pass& pass);
    void CreateInputElement(const MarkupElement& element, engine::Transform& parent, Pass& pass);
    void CreateImageElement(const MarkupElement& element, engine::Transform& parent, Pass& pass);
    void CreateCustomElement(const MarkupElement& element, engine::Transform& parent, Pass& pass);

    ElementTemplates templates_;
};

/// Fetches the icon and sets it on the image when both still exist; any failure is logged as a
/// warning. Runs as a routine of the drawing's host, so it stops with it.
engine::Routine DownloadRewardIcon(std::string url, engine::Ref<ui::Image> targetImage);

/// Width, height, minWidth and minHeight as layout hints (0 or more only); width and height also
/// size the element itself.
void ApplyLayoutAttributes(engine::GameObject& element, const LayoutSize& size);

}  // namespace zoo::sdui
