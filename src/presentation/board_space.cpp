/*
 * Maps screen points to server grid cells and turns points between the server's and the viewer's
 * side. BoardCellUnder chains the steps: main camera ray, hit on the board plane in the viewer's
 * world, half turn for team 1, then the field's grid lookup.
 */
#include "presentation/board_space.h"

#include "gfx/camera.h"
#include "gfx/ray.h"
#include "match/battle_field.h"
#include "match/player_api.h"
#include "match/player_controller.h"

namespace zoo::presentation {

match::PlayerAPI* LocalState() {
    match::PlayerController* local = match::PlayerController::Instance();
    return local != nullptr ? local->clientAPI.get() : nullptr;
}

int32_t LocalTeam() {
    const match::PlayerAPI* state = LocalState();
    return state != nullptr ? state->team.get() : -1;
}

// For team 1, {1.5, -4.5, 0} becomes {-1.5, 4.5, 0}, and a second call gives the first point back.
// Team -1 (state unknown) falls through unturned, the same as team 0.
engine::Vec3 TurnForTeam(engine::Vec3 point, int32_t team) {
    if (team == 1) return {-point.x, -point.y, point.z};
    return point;
}

std::optional<engine::Vec3> PointerOnBoard(engine::Vec2 screenPosition) {
    const gfx::Camera* camera = gfx::Camera::main();
    if (camera == nullptr) return std::nullopt;
    const gfx::Ray ray = camera->ScreenPointToRay({screenPosition.x, screenPosition.y, 0.0f});
    const gfx::Plane board{{0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 0.0f}};
    float distance = 0.0f;
    if (!board.Raycast(ray, distance)) return std::nullopt;
    return ray.GetPoint(distance);
}

std::optional<engine::Vec2Int> BoardCellUnder(const match::BattleField& field,
                                              engine::Vec2 screenPosition, int32_t team) {
    const std::optional<engine::Vec3> hit = PointerOnBoard(screenPosition);
    if (!hit) return std::nullopt;
    return field.GetGridPosition(TurnForTeam(*hit, team));
}

}  // namespace zoo::presentation
