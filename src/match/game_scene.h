#pragma once

namespace zoo::engine {
class Scene;
}

namespace zoo::match {

inline constexpr const char* kGameSceneName = "Game";
inline constexpr const char* kPlayerStateTemplate = "PlayerState";
inline constexpr const char* kPlayerControllerTemplate = "PlayerController";

/// Registers, with the current engine, the unit, effect, player-state, controller and emote
/// templates built from the authored unit file, the match's network calls and wire forms, and
/// the scene "Game" (room, rules, 5 by 10 battlefield, both goals, two start positions).
/// Call once per engine at start-up.
void RegisterGameScene();

/// Fills a scene with the objects of "Game" (what the registered builder does). A client that
/// adds its own view to the scene registers a builder that calls this first.
void BuildGameScene(engine::Scene& scene);

}  // namespace zoo::match
