#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/object.h"
#include "match/animal.h"

namespace zoo::engine {
class Transform;
}
namespace zoo::match {
class PlayerAPI;
struct AnimalData;
}  // namespace zoo::match
namespace zoo::ui {
class Canvas;
}

namespace zoo::presentation {

class AnimalItem;
class AnimalSlot;

/// Which widget template shows which catalog entry.
struct AnimalPrefabMapping {
    const match::AnimalData* animalData = nullptr;
    /// Name of a template whose root carries `AnimalItemParent`.
    std::string prefab;
};

/// The merge grid: the client's view of the local player's eight inventory slots and the place
/// where the player drags animals to merge, move and deploy them. The widgets are rebuilt from
/// the inventory copy the server sends after every change; the client never changes the
/// inventory itself, and an update never disturbs the widget being dragged.
class MergeUIManager : public engine::Component {
  public:
    // Authored.
    /// One per inventory slot; the slot at position i has index i.
    std::vector<engine::Ref<AnimalSlot>> slots;
    std::vector<AnimalPrefabMapping> animalPrefabs;
    /// Where a dragged widget goes (drawn above the grid).
    engine::Ref<engine::Transform> dragLayer;
    /// The grid's canvas; its scale factor converts pointer movement.
    engine::Ref<ui::Canvas> canvas;

    /// The local player's state; empty until bound.
    match::PlayerAPI* LocalAPI() const;

    /// The first mapping's template for an id, or nullptr.
    const AnimalPrefabMapping* MappingFor(int32_t animalId) const;
    /// The first merge grid manager of the loaded scenes, or nullptr.
    static MergeUIManager* Find();

    void RefreshGrid();
    void SpawnItemAt(int32_t i);
    void Reconcile();
    void OnItemDroppedOnSlot(AnimalItem& item, AnimalSlot& slot);
    void HighlightMergeable(int32_t draggingSlot);
    void ClearHighlights();
    bool IsLocked(int32_t index) const { return lockedSlots.count(index) != 0; }
    void SetDragging(int32_t slotIndex) { draggingSlotIndex = slotIndex; }
    void ClearDragging();
    void HandleAnimalsUpdated(match::PlayerAPI* api);

    int32_t DraggingSlotIndex() const { return draggingSlotIndex; }
    bool NeedsReconcile() const { return needsReconcile; }
    /// The widget shown in a slot, or nullptr.
    AnimalItem* ItemAt(int32_t index) const;

    /// Inventory entry i of a state; absent when there is no state or i lies outside the list.
    static std::optional<match::Animal> EntryAt(const match::PlayerAPI* api, int32_t i);

    static constexpr float kDragAlpha = 0.6f;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void DestroyItem(AnimalItem* item);

    engine::Ref<match::PlayerAPI> localAPI;
    std::set<int32_t> lockedSlots;
    std::map<int32_t, engine::Ref<AnimalItem>> activeItems;
    int32_t draggingSlotIndex = -1;
    bool needsReconcile = false;
    engine::EventToken animalsToken_ = 0;
};

}  // namespace zoo::presentation
