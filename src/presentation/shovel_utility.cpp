/*
 * Lets the player drag a shovel icon onto the board to remove a unit. Beginning a drag saves the
 * icon's parent and position and moves it to the drag layer; each movement shifts it and refreshes
 * a marker; the end sends the request, drops the marker and puts the icon back. ValidCellUnder is
 * the one test behind both marker and request, so the two agree on which cells count.
 */
#include "presentation/shovel_utility.h"

#include "engine/game_object.h"
#include "gfx/sprite_renderer.h"
#include "match/battle_field.h"
#include "match/player_api.h"
#include "match/player_controller.h"
#include "presentation/board_space.h"
#include "ui/canvas.h"
#include "ui/canvas_group.h"
#include "ui/image.h"
#include "ui/rect_transform.h"

namespace zoo::presentation {

namespace {
constexpr gfx::Color kMarkerColor{1.0f, 0.3f, 0.3f, 0.5f};
constexpr float kMarkerScale = 0.5f;
constexpr float kDragAlpha = 0.6f;
}  // namespace

void ShovelUtility::Awake() {
    rectTransform = GetComponent<ui::RectTransform>();
    canvasGroup = GetComponent<ui::CanvasGroup>();
    // The drag fades the icon and stops its hits through this group, so one is added when the
    // object has none.
    if (!canvasGroup) canvasGroup = gameObject().AddComponent<ui::CanvasGroup>();
}

std::optional<engine::Vec2Int> ShovelUtility::ValidCellUnder(engine::Vec2 screenPosition) {
    const match::BattleField* field = match::BattleField::Instance();
    const match::PlayerAPI* state = LocalState();
    if (field == nullptr || state == nullptr) return std::nullopt;
    const int32_t team = state->team.get();
    const std::optional<engine::Vec2Int> cell = BoardCellUnder(*field, screenPosition, team);
    // The cell must lie in the team's own territory and be occupied; an empty own cell or an enemy
    // one gives nothing.
    if (!cell || !field->IsPlayerTerritory(*cell, team) || !field->IsOccupied(*cell))
        return std::nullopt;
    return cell;
}

void ShovelUtility::OnBeginDrag(ui::PointerEventData& e) {
    if (!canvas || !dragLayer) {
        // Without them the icon cannot follow the pointer: no drag, the icon stays.
        e.CancelDrag();
        return;
    }
    // Set only after the drag is accepted; OnEndDrag relies on it to know that a parent and
    // position were saved.
    dragging_ = true;
    originalParent = transform().parent();
    if (rectTransform) originalAnchoredPosition = rectTransform->anchoredPosition();
    transform().SetParent(dragLayer.get(), true);
    if (canvasGroup) {
        // The icon sits under the pointer during the drag and would otherwise catch the hits
        // itself.
        canvasGroup->blocksRaycasts = false;
        canvasGroup->alpha = kDragAlpha;
    }
}

void ShovelUtility::OnDrag(ui::PointerEventData& e) {
    if (!canvas) return;
    // Pointer movement is in screen pixels and the anchored position in canvas units: at a scale
    // factor of 2, 10 pixels move the icon by 5.
    if (rectTransform)
        rectTransform->SetAnchoredPosition(rectTransform->anchoredPosition() +
                                           e.delta / canvas->scaleFactor());
    UpdateWorldPreview(e.position);
}

void ShovelUtility::UpdateWorldPreview(engine::Vec2 screenPosition) {
    const match::BattleField* field = match::BattleField::Instance();
    const std::optional<engine::Vec2Int> cell = ValidCellUnder(screenPosition);
    if (!cell || field == nullptr) {
        if (visualPreview) visualPreview->SetActive(false);
        if (canvasGroup) canvasGroup->alpha = kDragAlpha;
        return;
    }
    // Made on the first valid cell of a drag and then reused, hidden or shown, until OnEndDrag
    // destroys it.
    if (!visualPreview) {
        engine::GameObject* marker = engine::GameObject::Create(kPreviewName);
        auto* sprite = marker->AddComponent<gfx::SpriteRenderer>();
        if (shovelIcon) sprite->sprite = shovelIcon->sprite();
        sprite->color = kMarkerColor;
        marker->transform().SetLocalScale({kMarkerScale, kMarkerScale, 1.0f});
        visualPreview = marker;
    }
    visualPreview->transform().SetPosition(ServerToViewer(field->GetWorldPosition(*cell)));
    visualPreview->SetActive(true);
    // The marker stands in for the icon over a valid cell; leaving the cell restores the drag
    // alpha above.
    if (canvasGroup) canvasGroup->alpha = 0.0f;
}

void ShovelUtility::OnEndDrag(ui::PointerEventData& e) {
    if (!dragging_) return;
    dragging_ = false;
    // Checked again at the release point, as the board may have changed since the last movement.
    if (const std::optional<engine::Vec2Int> cell = ValidCellUnder(e.position))
        if (match::PlayerController* local = match::PlayerController::Instance())
            local->UseShovel(*cell);
    if (visualPreview) engine::Destroy(visualPreview.get());
    visualPreview.Reset();
    // The parent goes back first because the anchored position is measured relative to it.
    if (originalParent) transform().SetParent(originalParent.get(), false);
    if (rectTransform) rectTransform->SetAnchoredPosition(originalAnchoredPosition);
    if (canvasGroup) {
        canvasGroup->alpha = 1.0f;
        canvasGroup->blocksRaycasts = true;
    }
}

}  // namespace zoo::presentation
