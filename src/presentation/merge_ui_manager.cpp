/*
 * Keeps the widgets of the merge grid in step with the local player's animal list and turns drops
 * between slots into merge requests. Update binds to the local player's state once it exists and
 * builds the grid; after that, a list update leads to Reconcile, which replaces only what differs.
 * activeItems maps a slot index to its widget, and draggingSlotIndex, -1 when there is no drag,
 * names the slot Reconcile leaves alone. An accepted drop locks both slots until the next list
 * update for this player.
 */
#include "presentation/merge_ui_manager.h"

#include "engine/game_object.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"
#include "match/animal_data.h"
#include "match/player_api.h"
#include "match/player_controller.h"
#include "presentation/animal_item.h"
#include "presentation/animal_slot.h"
#include "ui/image.h"
#include "ui/rect_transform.h"

namespace zoo::presentation {

namespace {
constexpr gfx::Color kMergeable{0.0f, 1.0f, 0.0f, 1.0f};
constexpr gfx::Color kNotMergeable{1.0f, 0.0f, 0.0f, 1.0f};
}  // namespace

// Drops of anything but an animal widget are ignored. The item is marked before the manager gets
// it, because the manager may destroy it.
void AnimalSlot::OnDrop(ui::PointerEventData& e) {
    engine::GameObject* dragged = e.pointerDrag.get();
    AnimalItem* item = dragged != nullptr ? dragged->GetComponent<AnimalItem>() : nullptr;
    if (item == nullptr || !manager) return;
    item->MarkDroppedOnSlot();
    manager->OnItemDroppedOnSlot(*item, *this);
}

MergeUIManager* MergeUIManager::Find() {
    return engine::FindObjectOfType<MergeUIManager>();
}

match::PlayerAPI* MergeUIManager::LocalAPI() const {
    return localAPI.get();
}

// An index outside the list gives nullopt, just as a missing player state does, so a grid with
// more slots than the list has entries can be walked without further checks.
std::optional<match::Animal> MergeUIManager::EntryAt(const match::PlayerAPI* api, int32_t i) {
    if (api == nullptr || i < 0) return std::nullopt;
    const auto& animals = api->animals();
    if (static_cast<size_t>(i) >= animals.size()) return std::nullopt;
    return animals[static_cast<size_t>(i)];
}

// The pointer leads into animalPrefabs, so it holds only as long as that list is not changed.
const AnimalPrefabMapping* MergeUIManager::MappingFor(int32_t animalId) const {
    for (const auto& mapping : animalPrefabs)
        if (mapping.animalData != nullptr && mapping.animalData->id == animalId) return &mapping;
    return nullptr;
}

// A widget whose destruction has begun counts as absent, although the map may still lead to it.
AnimalItem* MergeUIManager::ItemAt(int32_t index) const {
    auto it = activeItems.find(index);
    if (it == activeItems.end()) return nullptr;
    AnimalItem* item = it->second.get();
    return item != nullptr && !item->gameObject().IsDestroying() ? item : nullptr;
}

// The subscription lasts until OnDestroy and not just while enabled. The captured Ref turns a late
// call into a no-op.
void MergeUIManager::Awake() {
    engine::Ref<MergeUIManager> self(this);
    animalsToken_ = match::PlayerAPI::OnAnimalsUpdated().Subscribe([self](match::PlayerAPI* api) {
        if (MergeUIManager* m = self.get()) m->HandleAnimalsUpdated(api);
    });
}

void MergeUIManager::OnDestroy() {
    match::PlayerAPI::OnAnimalsUpdated().Unsubscribe(animalsToken_);
}

void MergeUIManager::Update() {
    // An empty reference also covers a bound state that has gone away, so the grid then binds to
    // the next clientAPI and is rebuilt.
    if (!localAPI) {
        match::PlayerController* local = match::PlayerController::Instance();
        if (local != nullptr && local->clientAPI) {
            localAPI = local->clientAPI;
            RefreshGrid();
        }
    }
    // Work put off during a drag is done on the first update after it ends.
    if (needsReconcile && draggingSlotIndex == -1) {
        needsReconcile = false;
        Reconcile();
    }
}

// Updates of other players arrive through the same event and are dropped here. The new list
// settles what the locks were waiting for, so they are all released.
void MergeUIManager::HandleAnimalsUpdated(match::PlayerAPI* api) {
    if (!localAPI || !localAPI.SameTarget(api)) return;
    lockedSlots.clear();
    // Reconcile skips the slot being dragged, so a second pass is booked for the end of the drag.
    if (draggingSlotIndex != -1) needsReconcile = true;
    Reconcile();
}

void MergeUIManager::DestroyItem(AnimalItem* item) {
    if (item != nullptr) engine::Destroy(&item->gameObject());
}

void MergeUIManager::RefreshGrid() {
    for (auto& [index, item] : activeItems) DestroyItem(item.get());
    activeItems.clear();
    for (int32_t i = 0; i < static_cast<int32_t>(slots.size()); ++i) SpawnItemAt(i);
}

// The slot stays empty when the list has no animal there, no prefab is mapped or the slot itself
// is missing. These checks come before Instantiate, so there is nothing to undo.
void MergeUIManager::SpawnItemAt(int32_t i) {
    const std::optional<match::Animal> entry = EntryAt(localAPI.get(), i);
    if (match::IsEmptySlot(entry)) return;
    const AnimalPrefabMapping* mapping = MappingFor(entry->id);
    if (mapping == nullptr || i < 0 || static_cast<size_t>(i) >= slots.size() || !slots[i]) return;
    engine::GameObject* copy = engine::Instantiate(mapping->prefab, &slots[i]->transform());
    if (copy == nullptr) return;
    // The root may name its item through AnimalItemParent; otherwise the copy is searched for one.
    // A copy with no item is destroyed, or it would stay in the slot untracked.
    auto* root = copy->GetComponent<AnimalItemParent>();
    AnimalItem* item =
        root != nullptr ? root->item.get() : copy->GetComponentInChildren<AnimalItem>();
    if (item == nullptr) {
        engine::Destroy(copy);
        return;
    }
    if (item->stats) item->stats->SetActive(true);
    item->slotIndex = i;
    item->Setup(entry->id, entry->bonusPower);
    item->manager = this;
    activeItems[i] = item;
    if (item->rectTransform) item->rectTransform->SetAnchoredPosition({0.0f, 0.0f});
}

// A widget is kept when both id and bonus power match its entry. If slot 2 shows id 3 with power 0
// and the list now says power 2, the widget is destroyed and spawned anew.
void MergeUIManager::Reconcile() {
    match::PlayerAPI* api = localAPI.get();
    if (api == nullptr) return;
    const int32_t count = static_cast<int32_t>(slots.size());
    for (int32_t i = 0; i < count; ++i) {
        if (i == draggingSlotIndex) continue;
        const std::optional<match::Animal> entry = EntryAt(api, i);
        AnimalItem* shown = ItemAt(i);
        if (!match::IsEmptySlot(entry)) {
            if (shown != nullptr && shown->animalId == entry->id &&
                shown->bonusPower == entry->bonusPower) {
                // A widget dragged away and not destroyed goes home.
                if (shown->parent && shown->transform().parent() != &shown->parent->transform()) {
                    shown->transform().SetParent(&shown->parent->transform(), false);
                    if (shown->rectTransform)
                        shown->rectTransform->SetAnchoredPosition({0.0f, 0.0f});
                }
                shown->slotIndex = i;
                continue;
            }
            DestroyItem(shown);
            // Erased before the spawn, because SpawnItemAt can return without storing a widget and
            // the old entry would then remain.
            activeItems.erase(i);
            SpawnItemAt(i);
        } else if (shown != nullptr) {
            DestroyItem(shown);
            activeItems.erase(i);
        }
    }
    // Clears out entries past the end of the grid and widgets that are gone. erase returns the
    // next iterator, so the loop does not advance from an erased one.
    for (auto it = activeItems.begin(); it != activeItems.end();) {
        AnimalItem* item = it->second.get();
        const bool gone = item == nullptr || item->gameObject().IsDestroying();
        if (it->first >= count || gone) {
            if (!gone) DestroyItem(item);
            it = activeItems.erase(it);
        } else {
            ++it;
        }
    }
}

// Leaves the work to the next Update, whose Reconcile can put a widget that was let go elsewhere
// back in its slot.
void MergeUIManager::ClearDragging() {
    draggingSlotIndex = -1;
    needsReconcile = true;
}

// The refusals come before any change, so a refused drop leaves locks and widgets as they were. An
// occupied target must be able to merge with the dragged animal; an empty one goes through with
// the same request.
void MergeUIManager::OnItemDroppedOnSlot(AnimalItem& item, AnimalSlot& slot) {
    match::PlayerAPI* api = localAPI.get();
    if (item.slotIndex == slot.index || IsLocked(item.slotIndex) || IsLocked(slot.index) ||
        api == nullptr)
        return;
    const std::optional<match::Animal> dragged = EntryAt(api, item.slotIndex);
    const std::optional<match::Animal> target = EntryAt(api, slot.index);
    const bool targetOccupied = !match::IsEmptySlot(target);
    if (targetOccupied && dragged.has_value() && !dragged->Merge(target).has_value()) return;
    // Without the local player object nothing can be sent; locking and removing the widgets
    // then would leave both slots locked until an update that never comes.
    match::PlayerController* local = match::PlayerController::Instance();
    if (local == nullptr) return;
    // While locked, neither slot can take part in another drop, so no second request is sent for
    // them before the list has been updated.
    lockedSlots.insert(item.slotIndex);
    lockedSlots.insert(slot.index);
    local->Merge(item.slotIndex, slot.index);

    activeItems.erase(item.slotIndex);
    DestroyItem(&item);
    draggingSlotIndex = -1;
    needsReconcile = true;
    // Has to run before the target's entry is erased: ClearHighlights walks activeItems, and the
    // target slot would otherwise keep its color.
    ClearHighlights();
    if (targetOccupied) {
        if (AnimalItem* other = ItemAt(slot.index)) DestroyItem(other);
        activeItems.erase(slot.index);
    }
}

// Colors only slots that hold a widget and an animal; empty slots and the dragged one keep their
// color.
void MergeUIManager::HighlightMergeable(int32_t draggingSlot) {
    match::PlayerAPI* api = localAPI.get();
    if (draggingSlot < 0 || api == nullptr) return;
    const std::optional<match::Animal> dragged = EntryAt(api, draggingSlot);
    if (match::IsEmptySlot(dragged)) return;
    for (const auto& [index, ref] : activeItems) {
        AnimalItem* item = ref.get();
        if (item == nullptr || index == draggingSlot) continue;
        const std::optional<match::Animal> other = EntryAt(api, index);
        if (match::IsEmptySlot(other)) continue;
        const bool mergeable =
            dragged->Merge(other).has_value() || other->Merge(dragged).has_value();
        if (index >= 0 && static_cast<size_t>(index) < slots.size() && slots[index] &&
            slots[index]->slotImg)
            slots[index]->slotImg->color = mergeable ? kMergeable : kNotMergeable;
        item->SetHighlight(mergeable);
    }
}

void MergeUIManager::ClearHighlights() {
    for (const auto& [index, ref] : activeItems) {
        // The map can hold an index past the grid until Reconcile removes it, hence the range
        // check.
        if (index >= 0 && static_cast<size_t>(index) < slots.size() && slots[index] &&
            slots[index]->slotImg)
            slots[index]->slotImg->color = gfx::Color::white();
        if (AnimalItem* item = ref.get()) item->SetHighlight(false);
    }
}

}  // namespace zoo::presentation
