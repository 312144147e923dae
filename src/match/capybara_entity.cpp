/*
 * Feeds a capybara from a queue of dragons and shows the progress as a bar. Setup subscribes to
 * the battlefield's dragon events for its team, the handlers fill and trim dragonPending, and the
 * server step in Update takes one entry from the front per interval. The server sends a fill and a
 * growth rate, from which clients advance the bar themselves. OnDeath ends the subscriptions.
 */
#include "match/capybara_entity.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/net_roles.h"
#include "engine/time.h"
#include "match/battle_field.h"
#include "match/dragon_entity.h"
#include "net/network_connection.h"

namespace zoo::match {

namespace {
constexpr const char* kBarRpc = "CapybaraEntity.OnLoadingBarChanged";
}  // namespace

void ResolveCapybaraDragon(AnimalEntity& capybara, AnimalEntity& dragon) {
    // Both powers are copied first because the first OnTakeDamage can change what the second would
    // read. With capybara 10 and dragon 7, the capybara takes floor(5.25) = 5 and the dragon
    // floor(12.5) = 12.
    const int32_t capybaraPower = capybara.power;
    const int32_t dragonPower = dragon.power;
    capybara.OnTakeDamage(static_cast<int32_t>(std::floor(0.75 * dragonPower)));
    dragon.OnTakeDamage(static_cast<int32_t>(std::floor(1.25 * capybaraPower)));
}

void CapybaraEntity::RegisterNetworkCalls() {
    RegisterClientRpc<&CapybaraEntity::ClientLoadingBar>(kBarRpc, kNewestOnly);
}

void CapybaraEntity::Awake() {
    AnimalEntity::Awake();
    if (loadingBarParent) loadingBarParent->SetActive(false);
}

void CapybaraEntity::Setup(int32_t id, int32_t newPower, float newSpeed, int32_t newTeam) {
    AnimalEntity::Setup(id, newPower, newSpeed, newTeam);
    if (!engine::NetRoles::IsServerActive()) return;
    currTimer = 0.0f;
    BattleField* field = SceneBattleField();
    if (field == nullptr || (newTeam != 0 && newTeam != 1)) return;
    // Dropping earlier subscriptions first keeps a repeated Setup from queueing each dragon twice.
    UnsubscribeDragons();
    // The handlers hold a Ref instead of a bare pointer, so an event raised after the capybara is
    // gone finds null and does nothing.
    engine::Ref<CapybaraEntity> self(this);
    dragonField_ = field;
    dragonTeam_ = newTeam;
    removedToken_ = field->onDragonRemoved[newTeam].Subscribe([self](AnimalEntity* de) {
        if (CapybaraEntity* c = self.get()) c->OnDragonRemoved(de);
    });
    spawnedToken_ = field->onDragonSpawnedEntity[newTeam].Subscribe([self](AnimalEntity* de) {
        if (CapybaraEntity* c = self.get()) c->OnDragonSpawnedEntity(de);
    });
}

void CapybaraEntity::UnsubscribeDragons() {
    if (BattleField* field = dragonField_.get()) {
        field->onDragonRemoved[dragonTeam_].Unsubscribe(removedToken_);
        field->onDragonSpawnedEntity[dragonTeam_].Unsubscribe(spawnedToken_);
    }
    // Clearing the field makes a second call harmless, since the tokens are used only while it is
    // set.
    dragonField_.Reset();
    dragonTeam_ = -1;
}

void CapybaraEntity::OnDragonSpawnedEntity(AnimalEntity* de) {
    if (de != nullptr) dragonPending.emplace_back(de);
}

void CapybaraEntity::OnDragonRemoved(AnimalEntity* de) {
    auto it = std::find_if(dragonPending.begin(), dragonPending.end(),
                           [de](const engine::Ref<AnimalEntity>& r) { return r.SameTarget(de); });
    // A dragon that has already fed the capybara is out of the queue, so its removal changes
    // nothing.
    if (it == dragonPending.end()) return;
    dragonPending.erase(it);
    // Progress is lost only when the last waiting dragon leaves; otherwise the next in the queue
    // inherits the time already run.
    if (dragonPending.empty()) {
        currTimer = 0.0f;
        ReportLoadingBar(0.0, 0.0);
    }
}

void CapybaraEntity::Update() {
    AnimalEntity::Update();
    const double dt = engine::Time::deltaTime();
    if (barShown_.running()) ShowLoadingBar(barShown_.Advance(dt));
    // The timer stands still while the server step is inactive, so the clients' bar may need a
    // message to hold it there.
    if (!ServerStepActive()) {
        if (barSent_.Held(currTimer / healInterval) && IsSpawnedOnServer())
            OnLoadingBarChanged(barSent_.fill(), barSent_.rate());
        return;
    }
    // The timer is zero whenever the queue is empty, so the first dragon to join waits a full
    // interval.
    if (dragonPending.empty()) return;
    currTimer += dt;
    if (IntervalReached(currTimer, healInterval)) {
        currTimer = 0.0;
        // The reference is copied before erase destroys the queue's entry. A dragon that no longer
        // exists still uses up its turn but gives no power.
        const engine::Ref<AnimalEntity> oldest = dragonPending.front();
        dragonPending.erase(dragonPending.begin());
        // The gain grows with the dragon's level: 2 for level value 0, 4 for 1 and 6 for 2.
        if (AnimalEntity* dragon = oldest.get())
            power = power + 2 * static_cast<int32_t>(dragon->level) + 2;
    }
    ReportLoadingBar(dragonPending.empty() ? 0.0 : 1.0 / healInterval, dt);
}

void CapybaraEntity::ReportLoadingBar(double rate, double dt) {
    if (barSent_.Changed(currTimer / healInterval, rate, dt) && IsSpawnedOnServer())
        OnLoadingBarChanged(barSent_.fill(), barSent_.rate());
}

void CapybaraEntity::OnDeath() {
    // A repeated death, or one away from the server, goes straight to the base class, as there is
    // nothing to unsubscribe.
    if (isDead || !engine::NetRoles::IsServerActive()) {
        AnimalEntity::OnDeath();
        return;
    }
    UnsubscribeDragons();
    AnimalEntity::OnDeath();
    if (loadingBarParent) loadingBarParent->SetActive(false);
}

void CapybaraEntity::OnEncounterEnemy(AnimalEntity& enemy) {
    // Only the team 0 side acts here, against dragons and other enemies alike, so a capybara on
    // team 1 doesn't resolve the same meeting again.
    if (team != 0) return;
    if (dynamic_cast<DragonEntity*>(&enemy) != nullptr) {
        ResolveCapybaraDragon(*this, enemy);
        return;
    }
    AnimalEntity::OnEncounterEnemy(enemy);
}

void CapybaraEntity::OnLoadingBarChanged(float newAmount, float fillRate) {
    if (IsSpawnedOnServer()) SendRpc(kBarRpc, newAmount, fillRate);
}

void CapybaraEntity::OnObserverAdded(net::NetworkConnectionToClient& conn) {
    // A client that starts observing late missed earlier messages, so it alone gets the last fill
    // and rate sent.
    if (barSent_.told()) SendTargetRpc(&conn, kBarRpc, barSent_.fill(), barSent_.rate());
}

void CapybaraEntity::ClientLoadingBar(float newAmount, float fillRate) {
    barShown_.Set(newAmount, fillRate);
    ShowLoadingBar(newAmount);
}

void CapybaraEntity::ShowLoadingBar(float amount) {
    // At zero only the parent is hidden; the pivot keeps its old scale until the next positive
    // fill.
    if (amount > 0.0f) {
        if (loadingBarParent) loadingBarParent->SetActive(true);
        SetBarScale(loadingBarPivot, amount);
    } else if (loadingBarParent) {
        loadingBarParent->SetActive(false);
    }
}

}  // namespace zoo::match
