#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bots/bot_strategy_steps.h"

namespace zoo::bots {

/// The priority-list strategy: every think runs the same steps in a fixed order (merges,
/// discharge, blocking with a chic one think later, capybaras before spawners, a spawner-lane
/// attacker, a bull counter, level-3 sheep down a weighted random column, back-field block).
class SheepCapybaraBotBehavior : public BotStrategySteps {
  public:
    static constexpr int32_t L1_CAPYBARA_ID = ids::kCapybara;
    static constexpr int32_t L2_CAPYBARA_ID = ids::kElderCapybara;
    static constexpr int32_t L1_SHEEP_ID = ids::kLamb;
    static constexpr int32_t L2_SHEEP_ID = ids::kSheep;
    static constexpr int32_t L3_SHEEP_ID = ids::kRam;

    void OnInitialize() override;
    void ThinkAndAct(match::GameManager& gm) override;

    bool TryMergeStep();
    bool TryProactiveBlockSpawners();
    bool TryOffensiveSpawnerDestroy();
    bool TryDeployBullCounter();
    bool TryDeploySheep();
    /// Queues, for the next think, a chic on (col, targetY) when that cell is still free.
    void TryDeployChicBehind(int32_t col, int32_t targetY);
    int32_t GetWeightedRandomColumn(const match::BattleField& field) const;

  protected:
    const std::vector<int32_t>& BlockerIds() const override;
    std::string BlockLogLine(engine::Vec2Int enemyCell, int32_t blockerId, int32_t slot,
                             engine::Vec2Int blockCell) const override;
    std::string BackFieldLogLine(engine::Vec2Int enemyCell, int32_t slot) const override;
    void AfterBlock(engine::Vec2Int enemyCell, int32_t blockerId,
                    engine::Vec2Int blockCell) override;
    std::vector<int32_t> DischargeList(const match::BattleField& field) const override;
    std::string DischargeLogLine(int32_t slot, int32_t id) const override;

  private:
    bool OwnHalfHasFreeCell(const match::BattleField& field, int32_t col) const;
};

}  // namespace zoo::bots
