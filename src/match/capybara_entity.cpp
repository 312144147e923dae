#include "match/capybara_entity.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/net_roles.h"
#include "engine/time.h"
#include "match/battle_field.h"
#include "match/dragon_entity.h"

namespace zoo::match {

namespace {
constexpr const char* kBarRpc = "CapybaraEntity.OnLoadingBarChanged";
}  // namespace

void ResolveCapybaraDragon(AnimalEntity& capybara, AnimalEntity& dragon) {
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
    UnsubscribeDragons();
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
    dragonField_.Reset();
    dragonTeam_ = -1;
}

void CapybaraEntity::OnDragonSpawnedEntity(AnimalEntity* de) {
    if (de != nullptr) dragonPending.emplace_back(de);
}

void CapybaraEntity::OnDragonRemoved(AnimalEntity* de) {
    auto it = std::find_if(dragonPending.begin(), dragonPending.end(),
                           [de](const engine::Ref<AnimalEntity>& r) { return r.SameTarget(de); });
    if (it == dragonPending.end()) return;
    dragonPending.erase(it);
    if (dragonPending.empty()) {
        currTimer = 0.0f;
        OnLoadingBarChanged(0.0f);
    }
}

void CapybaraEntity::Update() {
    AnimalEntity::Update();
    if (!ServerStepActive() || dragonPending.empty()) return;
    currTimer += engine::Time::deltaTime();
    if (IntervalReached(currTimer, healInterval)) {
        currTimer = 0.0;
        const engine::Ref<AnimalEntity> oldest = dragonPending.front();
        dragonPending.erase(dragonPending.begin());
        if (AnimalEntity* dragon = oldest.get())
            power = power + 2 * static_cast<int32_t>(dragon->level) + 2;
    }
    OnLoadingBarChanged(static_cast<float>(currTimer / healInterval));
}

void CapybaraEntity::OnDeath() {
    if (isDead || !engine::NetRoles::IsServerActive()) {
        AnimalEntity::OnDeath();
        return;
    }
    UnsubscribeDragons();
    AnimalEntity::OnDeath();
    if (loadingBarParent) loadingBarParent->SetActive(false);
}

void CapybaraEntity::OnEncounterEnemy(AnimalEntity& enemy) {
    if (team != 0) return;
    if (dynamic_cast<DragonEntity*>(&enemy) != nullptr) {
        ResolveCapybaraDragon(*this, enemy);
        return;
    }
    AnimalEntity::OnEncounterEnemy(enemy);
}

void CapybaraEntity::OnLoadingBarChanged(float newAmount) {
    if (IsSpawnedOnServer()) SendRpc(kBarRpc, newAmount);
}

void CapybaraEntity::ClientLoadingBar(float newAmount) {
    if (newAmount > 0.0f) {
        if (loadingBarParent) loadingBarParent->SetActive(true);
        SetBarScale(loadingBarPivot, newAmount);
    } else if (loadingBarParent) {
        loadingBarParent->SetActive(false);
    }
}

}  // namespace zoo::match
