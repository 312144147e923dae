#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bots/bot_strategy_steps.h"

namespace zoo::bots {

/// The goal-driven strategy: an opening of a level-2 capybara in front of chics in column 0,
/// then up the chic line, cows up to the holy cow in the middle lane's back row, and finally
/// covering it and skirmishing. Every think re-evaluates the goal, then tries its steps.
class CowChicBotBehavior : public BotStrategySteps {
  public:
    static constexpr int32_t L1_CAPYBARA_ID = ids::kCapybara;
    static constexpr int32_t L2_CAPYBARA_ID = ids::kElderCapybara;
    static constexpr int32_t L1_COW_ID = ids::kCow;
    static constexpr int32_t L2_COW_ID = ids::kDairyCow;
    static constexpr int32_t L3_COW_ID = ids::kHolyCow;
    static constexpr int32_t L1_CHIC_ID = ids::kChicEgg;
    static constexpr int32_t L1_SHEEP_ID = ids::kLamb;
    static constexpr int32_t L2_SHEEP_ID = ids::kSheep;
    static constexpr int32_t L1_BULL_ID = ids::kCalf;
    static constexpr float HIGH_THREAT_POWER_THRESHOLD = 60.0f;

    enum class StrategyGoal : int32_t {
        InitialPressure = 0,
        AcquireChic = 1,
        ConstructCow = 2,
        PostStrategy = 3
    };
    static const char* GoalName(StrategyGoal goal);

    StrategyGoal currentGoal = StrategyGoal::InitialPressure;
    bool initialPressureDone = false;

    void ThinkAndAct(match::GameManager& gm) override;

    void UpdateGoal();
    bool CheckInitialPressureCompleted(const match::BattleField* field) const;

    bool TryMergeStep();
    bool TryDeployInitialPressure();
    bool TryMaintainEggOnField();
    bool TryBlockHighThreatLane();
    bool TryManageCowObjective();
    bool TryInterceptBullWithCapy();
    bool TryProtectHolyCow();
    bool TryDeployChicsSideLane();
    bool TrySkirmishPressure();

  protected:
    const std::vector<int32_t>& BlockerIds() const override;
    std::string BlockLogLine(engine::Vec2Int enemyCell, int32_t blockerId, int32_t slot,
                             engine::Vec2Int blockCell) const override;
    std::string BackFieldLogLine(engine::Vec2Int enemyCell, int32_t slot) const override;
    std::vector<int32_t> DischargeList(const match::BattleField& field) const override;
    std::string DischargeLogLine(int32_t slot, int32_t id) const override;

  private:
    int32_t CountOwn(const match::BattleField* field, int32_t minId, int32_t maxId) const;
    int32_t CountOwnInColumn(const match::BattleField& field, int32_t col, int32_t minId,
                             int32_t maxId) const;
    bool HolyCowExists(const match::BattleField* field) const;
};

}  // namespace zoo::bots
