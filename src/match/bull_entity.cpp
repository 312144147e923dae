/*
 * Moves the lane-changing bull sideways, lets a bull absorb a hit after a dragon joins, and shoves
 * enemies aside when a top-tier bull enters. Update runs a cycle: laneTimer counts while the bull
 * keeps its lane, ChangeLane fixes start and target, and later frames slide between them until the
 * timer counts again. Setup and OnStartServer may come in either order; two flags let the second
 * one start the stampede.
 */
#include "match/bull_entity.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/mathf.h"
#include "engine/net_roles.h"
#include "engine/random.h"
#include "engine/time.h"
#include "match/battle_field.h"

namespace zoo::match {

void BullEntity::Setup(int32_t id, int32_t newPower, float newSpeed, int32_t newTeam) {
    AnimalEntity::Setup(id, newPower, newSpeed, newTeam);
    if (!engine::NetRoles::IsServerActive()) return;
    // The direction is rolled once, so a repeated Setup keeps the sweep going the way ChangeLane
    // last left it.
    if (animalId == kLaneBullId && !hasSetInitialDirection) {
        laneDirection = engine::Random::Value() > 0.5f ? 1 : -1;
        hasSetInitialDirection = true;
    }
    if (levelTwoBull != 0 && animalId == levelTwoBull) jumpCount = 1;
    isSetUp_ = true;
    // A deployed bull starts on the network before its set-up; its stampede waits for the
    // team it is deployed for.
    if (stampedePending_) {
        // Cleared so that a later Setup does not push the enemies again.
        stampedePending_ = false;
        BulldozerStampede();
    }
}

void BullEntity::OnStartServer() {
    AnimalEntity::OnStartServer();
    if (level != LEVEL::PRIME) return;
    if (isSetUp_) {
        BulldozerStampede();
    } else {
        stampedePending_ = true;
    }
}

void BullEntity::OnDragonSpawned(int32_t dragonLevel) {
    // Set, not added: two dragons in a row still leave one charge, and a level of -1 takes an
    // unused charge away.
    ramCount = dragonLevel != -1 ? 1 : 0;
}

void BullEntity::OnTakeDamage(int32_t hp) {
    if (!engine::ServerOnlyGuard::Check("void BullEntity::OnTakeDamage(int)")) return;
    if (isDead) return;
    if (ramCount > 0) {
        ramCount -= 1;
        return;
    }
    AnimalEntity::OnTakeDamage(hp);
}

void BullEntity::Update() {
    AnimalEntity::Update();
    if (!ServerStepActive()) return;
    const double dt = engine::Time::deltaTime();
    if (isChangingLane) {
        // currLaneSpeed is the progress of the change from 0 to 1, not a speed. With
        // laneChangeSpeed 2 a change takes half a second; at progress 0.25 a bull going from x 0.5
        // to 1.5 stands at 0.75.
        const float t = static_cast<float>(std::clamp(currLaneSpeed, 0.0, 1.0));
        engine::Vec3 p = transform().position();
        p.x = currLaneXPos + (targetLaneXPos - currLaneXPos) * t;
        transform().SetPosition(p);
        currLaneSpeed += dt * laneChangeSpeed;
        if (IntervalReached(currLaneSpeed, 1.0)) {
            isChangingLane = false;
            // The slide above used the progress from before this frame's step, so the remaining
            // stretch is closed here and the bull ends exactly on the target.
            p = transform().position();
            p.x = targetLaneXPos;
            transform().SetPosition(p);
        } else {
            velocity_.x = (targetLaneXPos - currLaneXPos) * laneChangeSpeed;
        }
        return;
    }
    if (animalId != kLaneBullId) return;
    laneTimer += dt;
    if (IntervalReached(laneTimer, kLaneChangeInterval)) {
        laneTimer = 0.0;
        ChangeLane(laneDirection);
    }
}

namespace {

/// The centres of the outer columns; without a battlefield those of the default 5-column board.
struct OuterLanes {
    float left;
    float right;
};
OuterLanes OuterLaneCentres(const BattleField* field) {
    if (field == nullptr) return {-2.0f, 2.0f};
    const float c = field->cellSize;
    return {field->origin.x + 0.5f * c,
            field->origin.x + c * (static_cast<float>(field->gridSize.x) - 0.5f)};
}

}  // namespace

void BullEntity::ChangeLane(int32_t direction) {
    BattleField* field = SceneBattleField();
    const float c = field != nullptr ? field->cellSize : 1.0f;
    const float x = transform().position().x;
    currLaneXPos = x;
    targetLaneXPos = x + c * static_cast<float>(direction);
    const OuterLanes lanes = OuterLaneCentres(field);
    // With cells of 1 and outer centres 0.5 and 4.5, a bull at 4.5 going right would reach 5.5,
    // past 4.51, so it turns and heads for 3.5. laneDirection keeps the turned sign for the next
    // change.
    if (targetLaneXPos < lanes.left - kLaneEdgeTolerance ||
        targetLaneXPos > lanes.right + kLaneEdgeTolerance) {
        direction = -direction;
        targetLaneXPos = x + c * static_cast<float>(direction);
    }
    laneDirection = direction;
    isChangingLane = true;
    currLaneSpeed = 0.0f;
}

void BullEntity::BulldozerStampede() {
    BattleField* field = SceneBattleField();
    if (field == nullptr || field->PlayStopped()) return;
    const float c = field->cellSize;
    const float shift = engine::Random::Value() > 0.5f ? c : -c;
    const OuterLanes lanes = OuterLaneCentres(field);
    const float leftCentre = lanes.left;
    const float rightCentre = lanes.right;
    for (int32_t side = 0; side < 2; ++side) {
        // A copy: moving units raises nothing, but the lists must not be walked while changing.
        const BattleField::UnitList units = field->GetAnimals(side);
        for (const auto& r : units) {
            AnimalEntity* unit = r.get();
            if (unit == nullptr || unit == this || unit->team == team || unit->speed.get() == 0.0f)
                continue;
            engine::Vec3 p = unit->transform().position();
            float moved = p.x + shift;
            // The shift is rolled once for the whole stampede, so only units at an edge go the
            // other way. On a one-column board both ways are out, and the clamp puts the unit back
            // on the centre.
            if (moved > rightCentre + kLaneEdgeTolerance || moved < leftCentre - kLaneEdgeTolerance)
                moved = p.x - shift;
            p.x = std::clamp(moved, leftCentre, rightCentre);
            unit->transform().SetPosition(p);
        }
    }
}

}  // namespace zoo::match
