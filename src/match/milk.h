#pragma once

#include <cstdint>
#include <string>

#include "match/board_view.h"
#include "match/consumeable.h"

namespace zoo::match {

/// The milk pickup: a unit of the pickup's team that takes it gains `currBuffAmount` power and
/// one milk count.
class Milk : public Consumeable {
  public:
    int32_t healthBuffAmount = 1;
    /// The gain label (client).
    engine::Ref<BoardText> powerText;
    int32_t currBuffAmount = 0;

    void Setup(int32_t newTeam, int32_t newCount) override;
    void OnDestroy() override;
    void OnConsumeablePickUp(AnimalEntity& other) override;
    void OnDeath() override;
    void OverrideBuff(int32_t newHealth);

    /// Server-to-all-clients call: the gain now.
    void OnBuffCountChange(int32_t newAmount);

    static void RegisterNetworkCalls();

  private:
    void ClientBuffCountChange(int32_t newAmount);
};

}  // namespace zoo::match
