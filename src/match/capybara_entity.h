#pragma once

#include <vector>

#include "engine/event.h"
#include "engine/object.h"
#include "match/animal_entity.h"
#include "match/bar_fill.h"

namespace zoo::match {

/// A walking unit fed by every dragon that joins its team while it lives: one feeding per
/// dragon, one `healInterval` apart. It has its own matchup against dragons.
class CapybaraEntity : public AnimalEntity {
  public:
    float healInterval = 1.5f;
    engine::Ref<engine::GameObject> loadingBarParent;
    engine::Ref<engine::GameObject> loadingBarPivot;
    /// Dragons that joined the team and have not fed this capybara yet, oldest first.
    std::vector<engine::Ref<AnimalEntity>> dragonPending;
    double currTimer = 0.0;

    void Awake() override;
    void Setup(int32_t id, int32_t power, float speed, int32_t team) override;
    void Update() override;
    void OnDeath() override;
    void OnEncounterEnemy(AnimalEntity& enemy) override;

    void OnDragonRemoved(AnimalEntity* de);
    void OnDragonSpawnedEntity(AnimalEntity* de);
    /// Server-to-all-clients call: the feeding progress and how fast it grows per second from
    /// there; the clients run it.
    void OnLoadingBarChanged(float newAmount, float fillRate);
    void OnObserverAdded(net::NetworkConnectionToClient& conn) override;

    static void RegisterNetworkCalls();

  private:
    void ClientLoadingBar(float newAmount, float fillRate);
    void ShowLoadingBar(float amount);
    /// Tells the clients where the fill stops following the last start they got.
    void ReportLoadingBar(double rate, double dt);
    void UnsubscribeDragons();

    engine::Ref<BattleField> dragonField_;
    int32_t dragonTeam_ = -1;
    engine::EventToken removedToken_ = 0;
    engine::EventToken spawnedToken_ = 0;
    BarFillSender barSent_;
    BarFillRunner barShown_;
};

/// The capybara-dragon matchup, resolved by whichever of the two is on team 0: the capybara
/// takes floor(0.75 x the dragon's power), then the dragon floor(1.25 x the capybara's), both
/// from the powers before the fight.
void ResolveCapybaraDragon(AnimalEntity& capybara, AnimalEntity& dragon);

}  // namespace zoo::match
