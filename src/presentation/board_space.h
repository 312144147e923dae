#pragma once

#include <cstdint>
#include <optional>

#include "engine/vec.h"

namespace zoo::match {
class BattleField;
class PlayerAPI;
}  // namespace zoo::match

namespace zoo::presentation {

// The board as the local player sees it. The player of team 1 sees it turned by half a turn:
// every board position the client shows has x and y negated, and pointer hits are turned back
// the same way before they become cells. The camera and the UI are never turned.

/// The local player's state (`PlayerController.Instance.clientAPI`), or null while unknown.
match::PlayerAPI* LocalState();
/// The local player's team, or -1 while its state is unknown.
int32_t LocalTeam();

/// A point with x and y negated when `team` is 1, unchanged for any other team (z kept). The
/// turn is its own inverse: it takes server points to the viewer's and back.
engine::Vec3 TurnForTeam(engine::Vec3 point, int32_t team);
/// Where the local player sees a server position.
inline engine::Vec3 ServerToViewer(engine::Vec3 serverPosition) {
    return TurnForTeam(serverPosition, LocalTeam());
}

/// Where the main camera's ray through a screen point (pixels, y up) meets the board plane z = 0,
/// in the viewer's world; nothing without a main camera, or when the ray runs parallel to the
/// plane or meets it at a distance not above 0.
std::optional<engine::Vec3> PointerOnBoard(engine::Vec2 screenPosition);

/// The server cell under a screen point for a viewer of `team` (the hit turned back before it
/// becomes a cell); nothing when the ray does not meet the board plane. The cell may lie
/// outside the grid.
std::optional<engine::Vec2Int> BoardCellUnder(const match::BattleField& field,
                                              engine::Vec2 screenPosition, int32_t team);

}  // namespace zoo::presentation
