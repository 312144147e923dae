#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bots/bot_behavior.h"
#include "engine/event.h"

namespace zoo::bots {

/// What both strategies share: the enemy cache fed by the battlefield's events, the queue of
/// actions postponed to the next think, the slot choice by priority, the two blocking steps and
/// the discharge frame. Each strategy supplies its lists and log lines.
class BotStrategySteps : public BotBehavior {
  public:
    /// One think's deferred work; the think that runs it does nothing else.
    using DeferredAction = std::function<void()>;

    ~BotStrategySteps() override;

    std::vector<engine::Ref<match::AnimalEntity>> cachedEnemyAnimals;
    std::deque<DeferredAction> actionQueue;

    void OnInitialize() override;
    void Cleanup() override;
    /// A fresh uniform draw in [1, 2] seconds.
    float GetThinkInterval() override;

    void HandleAnimalAdded(match::AnimalEntity* entity);
    void HandleAnimalRemoved(match::AnimalEntity* entity);

    /// The first slot holding the first id of the list found in the hand, or -1.
    int32_t FindBlockerSlot(const std::vector<int32_t>& priorityIds) const;
    bool TryBlockEnemies();
    bool TryBlockBackFieldEnemies();
    bool TryFindBlockCell(const match::BattleField& field, int32_t col, int32_t enemyY, int32_t dir,
                          engine::Vec2Int& blockCell) const;
    bool TryDischargeNonStrategyUnit();

  protected:
    /// Runs the oldest deferred action; true when there was one (the think ends then).
    bool RunDeferredAction();
    /// The cached enemies that are still alive, in cache order.
    std::vector<match::AnimalEntity*> LiveEnemies() const;

    virtual const std::vector<int32_t>& BlockerIds() const = 0;
    virtual std::string BlockLogLine(engine::Vec2Int enemyCell, int32_t blockerId, int32_t slot,
                                     engine::Vec2Int blockCell) const = 0;
    virtual std::string BackFieldLogLine(engine::Vec2Int enemyCell, int32_t slot) const = 0;
    /// Called after a blocker of `TryBlockEnemies` has been deployed.
    virtual void AfterBlock(engine::Vec2Int enemyCell, int32_t blockerId,
                            engine::Vec2Int blockCell) {
        (void)enemyCell;
        (void)blockerId;
        (void)blockCell;
    }
    virtual std::vector<int32_t> DischargeList(const match::BattleField& field) const = 0;
    virtual std::string DischargeLogLine(int32_t slot, int32_t id) const = 0;

  private:
    bool BlockStep(bool backField);

    engine::Ref<match::BattleField> subscribedField_;
    engine::EventToken addedToken_ = 0;
    engine::EventToken removedToken_ = 0;
    /// Lets the battlefield's handlers see that this strategy is gone.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace zoo::bots
