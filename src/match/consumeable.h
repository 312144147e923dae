#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/object.h"
#include "match/board_view.h"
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
    engine::Ref<engine::GameObject> multiplierParent;
    /// The badge's text (client).
    engine::Ref<BoardText> multiplierText;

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
    /// Units that already took this pickup; never emptied.
    std::vector<engine::Ref<AnimalEntity>> animals;
    /// Set by the last use: a used-up pickup takes no further contacts while it waits for its
    /// end-of-frame destroy.
    bool isDead = false;

    bool HasTaken(const AnimalEntity* unit) const;
    void DestroyOnNetwork();
    bool IsSpawnedOnServer() const;

  private:
    void ClientMilkCountChange(int32_t newCount);
};

}  // namespace zoo::match
