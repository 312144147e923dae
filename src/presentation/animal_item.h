#pragma once

#include <cstdint>
#include <optional>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/vec.h"
#include "ui/event_interfaces.h"

namespace zoo::ui {
class CanvasGroup;
class RectTransform;
class Text;
}  // namespace zoo::ui

namespace zoo::presentation {

class MergeUIManager;

/// The draggable widget of one occupied slot. Dragged onto another slot it asks for a merge or a
/// move; dragged over the battlefield it previews the unit on the cell under the pointer, and
/// released over a free cell of the player's own half it asks the server to deploy it there.
class AnimalItem : public engine::Component,
                   public ui::IBeginDragHandler,
                   public ui::IDragHandler,
                   public ui::IEndDragHandler {
  public:
    int32_t slotIndex = 0;
    int32_t animalId = 0;
    int32_t bonusPower = 0;
    engine::Ref<ui::Text> powerText;
    /// The pictures for a stationary and for a walking unit.
    engine::Ref<engine::GameObject> staticImage;
    engine::Ref<engine::GameObject> nonStaticImage;
    /// The stats panel shown in the slot.
    engine::Ref<engine::GameObject> stats;
    engine::Ref<MergeUIManager> manager;
    /// The widget's root (its `AnimalItemParent`).
    engine::Ref<engine::GameObject> parent;
    engine::Ref<ui::CanvasGroup> canvasGroup;
    engine::Ref<ui::RectTransform> rectTransform;
    engine::Vec2 originalAnchoredPosition{};
    engine::Ref<engine::GameObject> highlightOverlay;
    /// The deployment preview, while one exists.
    engine::Ref<engine::GameObject> worldPreview;

    static constexpr const char* kPreviewName = "DeploymentPreview";

    void Setup(int32_t id, int32_t bonus);
    void UpdateUI();
    int32_t GetAnimalId() const { return animalId; }
    void SetHighlight(bool active);

    /// A point of the viewer's world in the server's board coordinates, and back: x and y
    /// negated for the local player of team 1.
    engine::Vec3 HitPointToServerSpace(engine::Vec3 hitPoint) const;
    engine::Vec3 ServerGridToVisual(engine::Vec3 serverGridPos) const;

    /// The release landed on a slot, whose drop handling has run: the end of the drag must not
    /// also try the board.
    void MarkDroppedOnSlot() { droppedOnSlot_ = true; }
    bool IsDragging() const { return dragging_; }

    void UpdateWorldPreview(engine::Vec2 screenPosition);
    void CreateWorldPreview();

    void OnBeginDrag(ui::PointerEventData& e) override;
    void OnDrag(ui::PointerEventData& e) override;
    void OnEndDrag(ui::PointerEventData& e) override;

    void Awake() override;
    void OnDestroy() override;

  private:
    /// The cell under a screen point, when the pointer's ray meets the board.
    std::optional<engine::Vec2Int> CellUnder(engine::Vec2 screenPosition) const;
    bool IsFreeOwnCell(engine::Vec2Int cell) const;
    void ReturnToSlot();

    bool dragging_ = false;
    bool droppedOnSlot_ = false;
};

/// The root of a widget: keeps the stats panel drawn above the widget whenever the widget leaves
/// or comes back.
class AnimalItemParent : public engine::Component {
  public:
    engine::Ref<AnimalItem> item;
    engine::Ref<engine::Transform> stats;

    void OnTransformChildrenChanged() override;

  private:
    bool _isReordering = false;
};

}  // namespace zoo::presentation
