/*
 * Charges the defending team lives when an enemy unit enters its goal area, on the server only.
 * The trigger callback drops dead, friendly and stopped units, and what passes goes on to the
 * scoring step.
 */
#include "match/goal_trigger.h"

#include <algorithm>

#include "engine/collider_2d.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/net_roles.h"
#include "match/animal_entity.h"
#include "match/player_api.h"

namespace zoo::match {

void GoalTrigger::OnTriggerEnter2D(engine::Collider2D& other) {
    if (!engine::NetRoles::IsServerActive()) return;
    AnimalEntity* unit = other.gameObject().GetComponent<AnimalEntity>();
    // After the result nothing scores, not even a unit the rules did not stop.
    if (unit == nullptr || unit->IsDead() || unit->team == targetTeam || unit->PlayStopped())
        return;
    Score(*unit);
}

void GoalTrigger::Score(AnimalEntity& animal) {
    if (PlayerAPI* defender = PlayerAPI::FirstInScene(gameObject().scene(), targetTeam)) {
        // Clamped at zero: with 2 lives left, a unit of power 5 leaves 0, not -3.
        defender->lives = std::max(0, defender->lives - animal.power);
        engine::Log::Info("[GoalTrigger] Team {} scored against Team {}! Team {} lives: {}",
                          animal.team.get(), targetTeam, targetTeam, defender->lives.get());
    }
    // The unit dies even when the scene holds no player for the defending team.
    animal.OnDeath();
}

}  // namespace zoo::match
