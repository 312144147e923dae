#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/object.h"
#include "net/network_behaviour.h"

namespace zoo::engine {
class GameObject;
}

namespace zoo::match {

class AnimalEntity;

/// A networked pickup on the board: units of its team take it, each at most once, until its
/// uses run out. The server owns the logic; clients only draw the count badge.
class Consumeable : public net::NetworkBehaviour {
  public:
    int32_t team = 0;
    int32_t count = 0;
    /// Units that already took this pickup; never emptied.
    std::vector<engine::Ref<AnimalEntity>> animals;
    engine::Ref<engine::GameObject> multiplierParent;
    /// The badge text as last written (client).
    std::string multiplierText;
    /// Set by the last use: a used-up pickup takes no further contacts while it waits for its
    /// end-of-frame destroy.
    bool isDead = false;

    virtual void Setup(int32_t newTeam, int32_t newCount);
    virtual void OnConsumeablePickUp(AnimalEntity& other);
    virtual void OnDeath();

    int32_t GetTeam() const { return team; }
    void ChangeCount(int32_t newCount);

    void OnTriggerEnter2D(engine::Collider2D& other) override;

    /// Server-to-all-clients call: the uses left.
    void OnMilkCountChange(int32_t newCount);

    static void RegisterNetworkCalls();

  protected:
    bool HasTaken(const AnimalEntity* unit) const;
    void DestroyOnNetwork();
    bool IsSpawnedOnServer() const;

  private:
    void ClientMilkCountChange(int32_t newCount);
};

/// The milk pickup: a unit of the pickup's team that takes it gains `currBuffAmount` power and
/// one milk count.
class Milk : public Consumeable {
  public:
    int32_t healthBuffAmount = 1;
    /// The gain label as last written (client).
    std::string powerText;
    int32_t currBuffAmount = 0;

    void Setup(int32_t newTeam, int32_t newCount) override;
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
