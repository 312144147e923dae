#pragma once

#include <cstdint>

#include "engine/component.h"

namespace zoo::match {

class AnimalEntity;

/// A goal area behind one end of the board: an enemy unit that walks in costs the defending
/// player lives equal to its power and dies. The goal knows nothing of the match state.
class GoalTrigger : public engine::Component {
  public:
    /// The team that defends this goal.
    int32_t targetTeam = 0;

    void OnTriggerEnter2D(engine::Collider2D& other) override;
    void Score(AnimalEntity& animal);
};

}  // namespace zoo::match
