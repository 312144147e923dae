#pragma once

#include <optional>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/vec.h"
#include "ui/event_interfaces.h"

namespace zoo::engine {
class Transform;
}
namespace zoo::ui {
class Canvas;
class CanvasGroup;
class Image;
class RectTransform;
}  // namespace zoo::ui

namespace zoo::presentation {

/// The draggable shovel of the match screen: dropped on one of the player's own stationary
/// units it asks the server to remove it. A red marker stands on the cell while the pointer is
/// over such a unit; the icon always returns to its place.
class ShovelUtility : public engine::Component,
                      public ui::IBeginDragHandler,
                      public ui::IDragHandler,
                      public ui::IEndDragHandler {
  public:
    engine::Ref<ui::Canvas> canvas;
    engine::Ref<engine::Transform> dragLayer;
    engine::Ref<ui::Image> shovelIcon;
    engine::Vec2 originalAnchoredPosition{};
    engine::Ref<engine::Transform> originalParent;
    engine::Ref<ui::RectTransform> rectTransform;
    engine::Ref<ui::CanvasGroup> canvasGroup;
    engine::Ref<engine::GameObject> visualPreview;

    static constexpr const char* kPreviewName = "ShovelPreview";

    /// The cell under a screen point when it holds a stationary unit of the local player's own
    /// half; nothing otherwise (or when the camera, board or local state is missing).
    static std::optional<engine::Vec2Int> ValidCellUnder(engine::Vec2 screenPosition);

    void UpdateWorldPreview(engine::Vec2 screenPosition);

    void OnBeginDrag(ui::PointerEventData& e) override;
    void OnDrag(ui::PointerEventData& e) override;
    void OnEndDrag(ui::PointerEventData& e) override;

    void Awake() override;

  private:
    bool dragging_ = false;
};

}  // namespace zoo::presentation
