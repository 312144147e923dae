/*
 * Lets the player drag an animal's widget out of its slot and deploy it on the board. Beginning a
 * drag stores the widget's place and tells the manager; each move shifts the widget and, over a
 * free cell of the player's own half, shows a tinted world preview in its stead. The release
 * removes the preview, then either deploys the animal and destroys the widget or puts it back in
 * its slot. Cell choice and placement both depend on the local player's team, read from the
 * manager each time. A small companion class keeps the stats object last among its siblings.
 */
#include "presentation/animal_item.h"

#include <fmt/format.h>

#include <string>

#include "engine/collider_2d.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/rigidbody_2d.h"
#include "engine/templates.h"
#include "gfx/sprite_renderer.h"
#include "gfx/texture.h"
#include "match/animal_data.h"
#include "match/animal_entity.h"
#include "match/battle_field.h"
#include "match/player_api.h"
#include "match/player_controller.h"
#include "presentation/board_space.h"
#include "presentation/merge_ui_manager.h"
#include "ui/canvas.h"
#include "ui/canvas_group.h"
#include "ui/rect_transform.h"
#include "ui/text.h"

namespace zoo::presentation {

namespace {
constexpr gfx::Color kPreviewTint{0.3f, 1.0f, 0.3f, 0.45f};
constexpr float kPreviewScale = 0.9f;
constexpr int kPreviewOrder = 10;

int32_t TeamOf(const MergeUIManager* manager) {
    // Without a manager or a local player the team is -1, which owns no half of the board, so no
    // cell then counts as the player's own.
    const match::PlayerAPI* api = manager != nullptr ? manager->LocalAPI() : nullptr;
    return api != nullptr ? api->team.get() : -1;
}

/// The rows of a team's half: below 5 for team 0, 5 and above for team 1, none for another.
bool OnTeamSide(engine::Vec2Int cell, int32_t team) {
    if (team == 0) return cell.y < 5;
    if (team == 1) return cell.y >= 5;
    return false;
}
}  // namespace

void AnimalItem::Awake() {
    canvasGroup = GetComponent<ui::CanvasGroup>();
    rectTransform = GetComponent<ui::RectTransform>();
}

void AnimalItem::OnDestroy() {
    // The preview is a separate world object and does not go away with this widget, for example
    // when the widget is destroyed in the middle of a drag. The slot holder is destroyed along
    // with its item.
    if (worldPreview) engine::Destroy(worldPreview.get());
    if (parent) engine::Destroy(parent.get());
}

void AnimalItem::Setup(int32_t id, int32_t bonus) {
    animalId = id;
    bonusPower = bonus;
    UpdateUI();
}

void AnimalItem::UpdateUI() {
    const match::AnimalData* entry = match::AnimalEntity::CatalogEntry(animalId);
    // For an animal missing from the catalog the widget keeps showing what it showed before.
    if (!powerText || entry == nullptr) return;
    powerText->SetText(std::to_string(entry->power + bonusPower));
    // A catalog speed of exactly zero marks an animal that does not move; exactly one of the two
    // images is switched on.
    const bool stationary = entry->speed == 0.0f;
    if (staticImage) staticImage->SetActive(stationary);
    if (nonStaticImage) nonStaticImage->SetActive(!stationary);
}

void AnimalItem::SetHighlight(bool active) {
    if (highlightOverlay) highlightOverlay->SetActive(active);
}

engine::Vec3 AnimalItem::HitPointToServerSpace(engine::Vec3 hitPoint) const {
    // The same turn is applied here and in ServerGridToVisual, so a change to one direction must
    // be matched in the other.
    return TurnForTeam(hitPoint, TeamOf(manager.get()));
}

engine::Vec3 AnimalItem::ServerGridToVisual(engine::Vec3 serverGridPos) const {
    return TurnForTeam(serverGridPos, TeamOf(manager.get()));
}

std::optional<engine::Vec2Int> AnimalItem::CellUnder(engine::Vec2 screenPosition) const {
    const match::BattleField* field = match::BattleField::Instance();
    // With no local player there is no team to orient the board by, so no cell is reported at all.
    if (field == nullptr || !manager || manager->LocalAPI() == nullptr) return std::nullopt;
    return BoardCellUnder(*field, screenPosition, TeamOf(manager.get()));
}

bool AnimalItem::IsFreeOwnCell(engine::Vec2Int cell) const {
    const match::BattleField* field = match::BattleField::Instance();
    // The order matters: the field must exist before it is asked anything, and occupancy is asked
    // only for a cell within bounds.
    return field != nullptr && field->IsInBounds(cell) && OnTeamSide(cell, TeamOf(manager.get())) &&
           !field->IsOccupied(cell);
}

void AnimalItem::OnBeginDrag(ui::PointerEventData& e) {
    MergeUIManager* m = manager.get();
    // Refusal comes before any state changes, so a cancelled drag leaves nothing to undo.
    if (m == nullptr || m->IsLocked(slotIndex) || !m->canvas) {
        e.CancelDrag();
        return;
    }
    dragging_ = true;
    droppedOnSlot_ = false;
    // Must be read before the change of parent below, because ReturnToSlot applies this position
    // under the slot's holder again.
    if (rectTransform) originalAnchoredPosition = rectTransform->anchoredPosition();
    if (m->dragLayer) transform().SetParent(m->dragLayer.get(), true);
    if (canvasGroup) {
        // Stays off during the drag; both ways out of OnEndDrag, deploying and ReturnToSlot,
        // switch it on again.
        canvasGroup->blocksRaycasts = false;
        canvasGroup->alpha = MergeUIManager::kDragAlpha;
    }
    m->SetDragging(slotIndex);
    m->HighlightMergeable(slotIndex);
    if (stats) stats->SetActive(false);
}

void AnimalItem::OnDrag(ui::PointerEventData& e) {
    MergeUIManager* m = manager.get();
    if (m == nullptr || !m->canvas) return;
    // Pointer movement is in screen pixels and the widget's position in canvas units: at a scale
    // factor of 2, a move of 10 pixels shifts it by 5 units.
    if (rectTransform)
        rectTransform->SetAnchoredPosition(rectTransform->anchoredPosition() +
                                           e.delta / m->canvas->scaleFactor());
    UpdateWorldPreview(e.position);
}

void AnimalItem::UpdateWorldPreview(engine::Vec2 screenPosition) {
    const match::BattleField* field = match::BattleField::Instance();
    const std::optional<engine::Vec2Int> cell = CellUnder(screenPosition);
    if (!cell || field == nullptr) return;
    if (!IsFreeOwnCell(*cell)) {
        // Over a taken cell or the other half the preview is hidden but kept for reuse, and the
        // half-transparent widget shows again.
        if (worldPreview) worldPreview->SetActive(false);
        if (canvasGroup) canvasGroup->alpha = MergeUIManager::kDragAlpha;
        return;
    }
    // Built on the first suitable cell of a drag and afterwards only moved, so a drag that never
    // reaches one creates nothing.
    if (!worldPreview) CreateWorldPreview();
    if (engine::GameObject* preview = worldPreview.get()) {
        // The field gives the cell's position in the server's orientation, which is then turned to
        // the way this player sees the board.
        preview->transform().SetPosition(ServerGridToVisual(field->GetWorldPosition(*cell)));
        preview->SetActive(true);
    }
    // The widget is made invisible, not inactive, while the preview stands in for it.
    if (canvasGroup) canvasGroup->alpha = 0.0f;
}

void AnimalItem::CreateWorldPreview() {
    if (worldPreview) engine::Destroy(worldPreview.get());
    // The handle is cleared at once, so nothing here goes on using the object that was just given
    // up.
    worldPreview.Reset();
    const match::AnimalData* entry = match::AnimalEntity::CatalogEntry(animalId);
    engine::GameObject* preview = nullptr;
    // An unknown animal, an empty prefab name or a failed instantiation all lead to the plain
    // square below.
    if (entry != nullptr && !entry->worldPrefab.empty())
        preview = engine::Instantiate(entry->worldPrefab, engine::Vec3{}, 0.0f);
    if (preview != nullptr) {
        preview->SetName(kPreviewName);
        // The preview is built from the same prefab as a real unit, so its bodies and colliders
        // are taken off to keep it out of the physics.
        for (auto* body : preview->GetComponents<engine::Rigidbody2D>())
            preview->RemoveComponent(body);
        for (auto* shape : preview->GetComponents<engine::Collider2D>())
            preview->RemoveComponent(shape);
        // One template can serve several animals: show the one being dragged.
        if (auto* unit = preview->GetComponent<match::AnimalEntity>()) unit->animalId = animalId;
        if (auto* sprite = preview->GetComponentInChildren<gfx::SpriteRenderer>(true))
            sprite->color = kPreviewTint;
        // Multiplies the prefab's own scale instead of replacing it: a prefab at 2 is shown at
        // 1.8.
        preview->transform().SetLocalScale(preview->transform().localScale() * kPreviewScale);
    } else {
        preview = engine::GameObject::Create(kPreviewName);
        auto texture = gfx::Texture::Create(4, 4, gfx::Color::white());
        texture->SetFilter(gfx::FilterMode::Point);
        auto* sprite = preview->AddComponent<gfx::SpriteRenderer>();
        sprite->sprite = gfx::Sprite::Create(texture, {0.5f, 0.5f}, 4.0f);
        sprite->color = kPreviewTint;
        sprite->sortingOrder = kPreviewOrder;
        preview->transform().SetLocalScale({kPreviewScale, kPreviewScale, kPreviewScale});
    }
    worldPreview = preview;
}

void AnimalItem::OnEndDrag(ui::PointerEventData& e) {
    MergeUIManager* m = manager.get();
    if (m == nullptr) return;
    dragging_ = false;
    // The preview is dropped before the early return below, so a merge does not leave it standing
    // on the board.
    if (worldPreview) engine::Destroy(worldPreview.get());
    worldPreview.Reset();
    // A merge drop has already removed the widget; it goes at the end of the frame.
    if (gameObject().IsDestroying()) return;

    bool deployed = false;
    // A drop that a slot has already taken is never also treated as a deployment, even when a
    // board cell lies under the pointer.
    if (!droppedOnSlot_) {
        const std::optional<engine::Vec2Int> cell = CellUnder(e.position);
        match::PlayerController* local = match::PlayerController::Instance();
        if (cell) {
            const match::BattleField* field = match::BattleField::Instance();
            const int32_t team = TeamOf(m);
            // The cell is tested again at release, since it may have been taken after the last
            // pointer move.
            if (IsFreeOwnCell(*cell) && local != nullptr) {
                engine::Log::Info(
                    "[AnimalItem] Deploying animal {} from slot {} to grid ({}, {}) (team {})",
                    animalId, slotIndex, cell->x, cell->y, team);
                local->DeployAnimal(slotIndex, *cell);
                // Means only that the deployment was requested; the widget is removed without
                // waiting for an outcome.
                deployed = true;
            } else {
                engine::Log::Info(
                    "[AnimalItem] Drop rejected: gridPos=({}, {}), team={}, inBounds={}", cell->x,
                    cell->y, team, field != nullptr && field->IsInBounds(*cell) ? "True" : "False");
            }
        }
    }
    droppedOnSlot_ = false;
    if (deployed) {
        if (canvasGroup) canvasGroup->blocksRaycasts = true;
        // The manager's drag state and highlights are cleared on both paths, since otherwise it
        // would still hold this slot as being dragged.
        m->ClearDragging();
        m->ClearHighlights();
        engine::Destroy(&gameObject());
        return;
    }
    ReturnToSlot();
    m->ClearDragging();
    m->ClearHighlights();
    if (stats) stats->SetActive(true);
}

void AnimalItem::ReturnToSlot() {
    // The parent comes first because the anchored position that follows is relative to it.
    if (parent) transform().SetParent(&parent->transform(), false);
    if (rectTransform) rectTransform->SetAnchoredPosition(originalAnchoredPosition);
    if (canvasGroup) {
        // Full opacity undoes both the drag transparency and the zero set while the preview was
        // showing.
        canvasGroup->alpha = 1.0f;
        canvasGroup->blocksRaycasts = true;
    }
}

void AnimalItemParent::OnTransformChildrenChanged() {
    // Moving the stats object reorders the children and can raise this same callback, so the flag
    // stops it from calling itself without end.
    if (_isReordering || !stats) return;
    _isReordering = true;
    stats->SetAsLastSibling();
    _isReordering = false;
}

}  // namespace zoo::presentation
