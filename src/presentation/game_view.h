#pragma once

#include <vector>

#include "engine/vec.h"
#include "presentation/merge_ui_manager.h"

namespace zoo::engine {
class Scene;
}

namespace zoo::presentation {

// The client's framing of the board: 16.2 world units of screen height centred 1.61 below the
// board's middle, so the 10 rows and both goals fit between the top bar and the merge grid.
inline constexpr float kCameraOrthoSize = 8.1f;
inline constexpr engine::Vec3 kCameraPosition{0.0f, -1.61f, -10.0f};
/// The merge grid's panel height in canvas units (the reference screen is 1080 x 1920); the
/// board's lowest row starts just above it.
inline constexpr float kMergePanelHeight = 530.0f;
inline constexpr float kTopBarHeight = 150.0f;

/// The widget templates of the catalog, registered once by the client's start-up; the merge
/// grid of every game scene maps its animals with them.
std::vector<AnimalPrefabMapping>& AnimalWidgetMappings();

/// Adds the client side of the game scene to a scene already holding the match's objects: the
/// camera, the board's pictures, the event system, the match canvas (top bar, merge grid,
/// shovel, emote bar and bubbles, the overlay with the start and end sequences, the drag
/// layer), the effect pools and the scene's loading overlay, which starts shown until both
/// players have joined.
void BuildGameView(engine::Scene& scene);

/// Registers "Game" as the match's objects plus the client view (after `match::RegisterGameScene`).
void RegisterClientGameScene();

}  // namespace zoo::presentation
