/*
 * Runs one unit on the board: the server moves it, settles its encounters and removes it at death,
 * while clients play its sounds and effects. Setup gives the unit its stats, ties it to the battle
 * field of its scene and announces it; OnDeath takes those ties back. In between, Update moves the
 * unit, and trigger contacts lead through OnEncounterEnemy to a spent jump or to damage. Clients
 * learn of this through the named calls bound in RegisterNetworkCalls and through change handlers
 * such as OnPowerChanged. Once the field reports that play has stopped, units neither move nor
 * fight.
 */
#include "match/animal_entity.h"

#include <fmt/format.h>
#include <cmath>
#include <numbers>

#include "engine/collider_2d.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/net_roles.h"
#include "engine/random.h"
#include "engine/routine.h"
#include "engine/templates.h"
#include "engine/time.h"
#include "match/animal_database.h"
#include "match/battle_field.h"
#include "match/match_hooks.h"
#include "net/network_identity.h"
#include "net/network_match.h"
#include "net/network_server.h"

namespace zoo::match {

namespace {
// Each name is used twice, to register the client handler and to send the call, so both ends must
// go on using the same constant.
constexpr const char* kDeployedRpc = "AnimalEntity.OnDeployedRpc";
constexpr const char* kJumpRpc = "AnimalEntity.RpcJumpVisual";
constexpr const char* kFightRpc = "AnimalEntity.PlayFightAudioSfx";
}  // namespace

AnimalEntity::AnimalEntity() = default;
AnimalEntity::~AnimalEntity() = default;

void AnimalEntity::RegisterNetworkCalls() {
    RegisterClientRpc<&AnimalEntity::ClientOnDeployed>(kDeployedRpc);
    RegisterClientRpc<&AnimalEntity::ClientJumpVisual>(kJumpRpc);
    RegisterClientRpc<&AnimalEntity::ClientFightAudio>(kFightRpc);
}

BattleField* AnimalEntity::SceneBattleField() const {
    return BattleField::GetForScene(scene(), fieldLink_);
}

// An object's destroy marks its components before their calls can see it, so the object
// itself is read only then.
bool AnimalEntity::ObjectDestroying() const {
    return IsDestroying() && gameObject().IsDestroying();
}

// Gates every client call and the networked destroy: a unit that is not on the server, or whose
// object is already being destroyed, sends nothing.
bool AnimalEntity::IsSpawnedOnServer() const {
    return isServer() && !ObjectDestroying();
}

bool AnimalEntity::ServerStepActive() const {
    return engine::NetRoles::IsServerActive() && !isDead && !ObjectDestroying() && !PlayStopped();
}

bool AnimalEntity::PlayStopped() const {
    const BattleField* bf = SceneBattleField();
    // A scene without a battle field counts as still playing, so a unit there goes on moving.
    return bf != nullptr && bf->PlayStopped();
}

// Makes an object in this unit's scene and gives it this unit's match id. The copy is only placed,
// not yet networked; SpawnWithoutOwner does that and should follow, so that the id is set first.
// Returns null for an empty template name or a failed instantiation.
engine::GameObject* AnimalEntity::PlaceInRoom(const std::string& prefab, engine::Vec3 position,
                                              float rotation) const {
    if (prefab.empty()) return nullptr;
    engine::GameObject* copy =
        engine::Instantiate(prefab, position, rotation, gameObject().scene());
    if (copy == nullptr) return nullptr;
    auto* mine = GetComponent<net::NetworkMatch>();
    auto* theirs = copy->GetComponent<net::NetworkMatch>();
    if (mine != nullptr && theirs != nullptr) theirs->matchId = mine->matchId;
    return copy;
}

void AnimalEntity::SpawnWithoutOwner(engine::GameObject& object) {
    if (net::NetworkServer* server = net::NetworkServer::active()) server->Spawn(object);
}

const AnimalData* AnimalEntity::CatalogEntry(int32_t id) {
    // Id 0 marks an empty slot, so it is answered here and does not log the catalog's "not found"
    // error.
    if (id == 0) return nullptr;
    AnimalDatabase* db = AnimalDatabase::Instance();
    return db == nullptr ? nullptr : db->GetAnimalDataById(id);
}

bool AnimalEntity::HasEncountered(const AnimalEntity* other) const {
    for (const auto& r : animalsEncountered)
        if (r.SameTarget(other)) return true;
    return false;
}

void AnimalEntity::Awake() {
    // The power display stays hidden until the first power change reaches a client in
    // OnPowerChanged.
    if (powerParent) powerParent->SetActive(false);
    if (regenBuffPS) regenBuffPS->gameObject().SetActive(false);
}

void AnimalEntity::Start() {
    // Per copy: a process that also runs the server holds client copies too.
    if (isClient() && !isServer()) ConfigureVisuals();
}

void AnimalEntity::ConfigureVisuals() {
    skeletonAnimation = GetComponentInChildren<UnitAnimation>(true);
    if (skeletonAnimation && skeletonAnimation->HasState()) PlaySpawnAnimation();
}

void AnimalEntity::PlaySpawnAnimation() {
    if (skeletonAnimation) skeletonAnimation->SetAnimation(0, SpawnAnimation, true);
}

void AnimalEntity::SetBarScale(const engine::Ref<engine::GameObject>& pivot, float fill) {
    if (!pivot) return;
    engine::Vec3 s = pivot->transform().localScale();
    // Only the width follows the fill: 0.5 gives a local x scale of 0.5 while y and z stay. The
    // value is not clamped, so callers pass a ready fraction.
    s.x = fill;
    pivot->transform().SetLocalScale(s);
}

void AnimalEntity::AssignStats(int32_t id, int32_t newPower, float newSpeed, int32_t newTeam) {
    animalId = id;
    power = newPower;
    speed = newSpeed;
    team = newTeam;
    // Team 0 advances towards positive y; every other team value advances towards negative y.
    moveDirection = newTeam == 0 ? engine::Vec2{0.0f, 1.0f} : engine::Vec2{0.0f, -1.0f};
}

void AnimalEntity::Setup(int32_t id, int32_t newPower, float newSpeed, int32_t newTeam) {
    if (!engine::ServerOnlyGuard::Check("void AnimalEntity::Setup(int, int, float, int)")) return;
    // The stats come first because the steps below read them: occupancy logs the id and team, and
    // the holy cow update builds on the power set here.
    AssignStats(id, newPower, newSpeed, newTeam);
    // Only a unit that never moves claims its cell; a moving one would leave it at once.
    if (newSpeed == 0.0f && shouldRegisterOccupancy) RegisterOccupancy();
    if (BattleField* bf = SceneBattleField()) {
        bf->AddAnimal(this);
        if (newTeam == 0 || newTeam == 1) {
            // The handlers hold a Ref and not this, so a notification that arrives after the unit
            // is gone finds null and does nothing.
            engine::Ref<AnimalEntity> self(this);
            // The field and team are noted because Unsubscribe must go back to the very events the
            // tokens came from, whatever team holds by then.
            subscribedField_ = bf;
            subscribedTeam_ = newTeam;
            // Team notifications after the result change nothing: no unit acts any more.
            holyCowToken_ = bf->onHolyCowCountChanged[newTeam].Subscribe([self](int32_t n) {
                if (AnimalEntity* u = self.get(); u != nullptr && !u->PlayStopped())
                    u->OnHolyCowUpdate(n);
            });
            // The event reports only changes, so a new unit takes over the current count by hand.
            // A unit set up with power 5 while its team has 2 holy cows starts at 7.
            OnHolyCowUpdate(bf->GetHolyCowCount(newTeam));
            dragonLevelToken_ = bf->onNewDragonLevelUpdate[newTeam].Subscribe([self](int32_t l) {
                if (AnimalEntity* u = self.get(); u != nullptr && !u->PlayStopped())
                    u->OnDragonLevelUpdate(l);
            });
            dragonSpawnedToken_ = bf->onDragonSpawned[newTeam].Subscribe([self](int32_t l) {
                if (AnimalEntity* u = self.get(); u != nullptr && !u->PlayStopped())
                    u->OnDragonSpawned(l);
            });
            // Called after the dragon handlers are in place, so that a notification it raises can
            // reach this unit too.
            bf->CheckDragonLevel(newTeam);
        }
    }
    OnDeployedRpc();
}

void AnimalEntity::RegisterOccupancy() {
    if (isRegistered) return;
    BattleField* bf = SceneBattleField();
    if (bf == nullptr) return;
    // The cell is stored, not worked out again later, so UnregisterOccupancy releases exactly the
    // one that was claimed.
    registeredGridPos = bf->GetGridPosition(transform().position());
    bf->RegisterOccupancy(registeredGridPos);
    isRegistered = true;
    engine::Log::Info("[AnimalEntity] {} (ID: {}, Team: {}) REGISTERED occupancy at ({}, {})",
                      gameObject().name(), animalId.get(), team.get(), registeredGridPos.x,
                      registeredGridPos.y);
}

void AnimalEntity::UnregisterOccupancy() {
    if (!isRegistered) return;
    if (BattleField* bf = SceneBattleField()) {
        bf->UnregisterOccupancy(registeredGridPos);
    } else {
        engine::Log::Warning(
            "[AnimalEntity] {} could not find BattleField to unregister from ({}, {})",
            gameObject().name(), registeredGridPos.x, registeredGridPos.y);
    }
    // Cleared even when no field was found, so the unit does not try to release the cell again.
    isRegistered = false;
    engine::Log::Info("[AnimalEntity] {} (ID: {}, Team: {}) UNREGISTERED occupancy from ({}, {})",
                      gameObject().name(), animalId.get(), team.get(), registeredGridPos.x,
                      registeredGridPos.y);
}

float AnimalEntity::GetEffectiveSpeed() const {
    BattleField* bf = SceneBattleField();
    if (bf == nullptr) return speed;
    if (speed.get() == 0.0f) return 0.0f;
    // The bonus adds up per holy cow and does not compound: three cows give 1 + 3 *
    // kHolyCowSpeedBonus times the base speed. The stored speed is untouched, so the bonus follows
    // the count up and down by itself.
    return speed * (1.0f + kHolyCowSpeedBonus * static_cast<float>(bf->GetHolyCowCount(team)));
}

void AnimalEntity::OnHolyCowUpdate(int32_t newCount) {
    hasHolyCowBuff = newCount > 0;
    // Applies only the difference from the count already included. At power 7 with 2 counted, a
    // new count of 3 gives 8, and a drop to 0 then gives 5, so damage taken in between is kept. At
    // power 1 with 2 counted, a drop to 0 gives -1, which is raised to 1 below.
    power = power + newCount - prevHolyCowBuff;
    prevHolyCowBuff = newCount;
    // Losing a holy cow never kills a unit.
    if (power <= 0) power = 1;
}

void AnimalEntity::Update() {
    // Reset before the check, so a unit that is dead or halted reports no velocity instead of its
    // last one.
    velocity_ = engine::Vec2{};
    if (!ServerStepActive()) return;
    // Counts down only while the unit is active on the server, so time after play has stopped does
    // not use it up.
    if (invincibilityTimer > 0.0) invincibilityTimer -= engine::Time::deltaTime();
    Move();
}

void AnimalEntity::Move() {
    velocity_ = moveDirection * GetEffectiveSpeed();
    transform().Translate(engine::Vec3(velocity_ * engine::Time::deltaTime()));
}

void AnimalEntity::OnTriggerEnter2D(engine::Collider2D& other) {
    if (!engine::NetRoles::IsServerActive() || isDead || PlayStopped()) return;
    AnimalEntity* enemy = other.gameObject().GetComponent<AnimalEntity>();
    if (enemy == nullptr || enemy == this || enemy->isDead) return;
    // The list makes an encounter final: a pair that got past each other through a jump or
    // invincibility does not fight on a later contact.
    if (enemy->team == team || HasEncountered(enemy)) return;
    // Recorded first: each unit handles a pair at most once, whatever the fight does.
    animalsEncountered.emplace_back(enemy);
    OnEncounterEnemy(*enemy);
}

void AnimalEntity::SpendJump() {
    jumpCount -= 1;
    // Until this runs out, OnEncounterEnemy returns early for this unit, so further enemies pass
    // it without harm or sound.
    invincibilityTimer = kJumpInvincibility;
    RpcJumpVisual();
}

void AnimalEntity::Jump() {
    SpendJump();
}

void AnimalEntity::OnEncounterEnemy(AnimalEntity& enemy) {
    if (IsInvincible() || enemy.IsInvincible()) return;
    if (jumpCount > 0) {
        // Both units of a pair can arrive here, in either order. Only the team-0 call spends a
        // jump; the other returns without fighting, so one contact costs one jump. If both units
        // have jumps, the team-0 unit spends its own and the enemy keeps its.
        if (team != 0) return;
        SpendJump();
        return;
    }
    if (enemy.jumpCount > 0) {
        if (team != 0) return;
        enemy.SpendJump();
        return;
    }
    // Only the team-0 unit of a pair applies the damage, from the powers before the fight.
    if (team == 0) {
        // The power is copied because the next call lowers it. With 5 against 3, this unit is left
        // with 2 and the enemy falls to -2 and dies; equal powers kill both. Using the lowered
        // value would deal only 2 to the enemy.
        const int32_t before = power;
        OnTakeDamage(enemy.power.get());
        enemy.OnTakeDamage(before);
    }
    PlayFightAudioSfx();
}

void AnimalEntity::OnTakeDamage(AnimalEntity& other) {
    OnTakeDamage(other.power.get());
}

void AnimalEntity::OnTakeDamage(int32_t hp) {
    if (!engine::ServerOnlyGuard::Check("void AnimalEntity::OnTakeDamage(int)")) return;
    // A dead unit takes no more damage, so OnDeath is not started again from here.
    if (isDead) return;
    power = power - hp;
    if (power <= 0) OnDeath();
}

void AnimalEntity::Unsubscribe() {
    // Works from the noted field and team. Both are cleared at the end, so a second call finds
    // nothing to remove.
    BattleField* bf = subscribedField_.get();
    if (bf != nullptr && (subscribedTeam_ == 0 || subscribedTeam_ == 1)) {
        bf->onHolyCowCountChanged[subscribedTeam_].Unsubscribe(holyCowToken_);
        bf->onNewDragonLevelUpdate[subscribedTeam_].Unsubscribe(dragonLevelToken_);
        bf->onDragonSpawned[subscribedTeam_].Unsubscribe(dragonSpawnedToken_);
    }
    subscribedField_.Reset();
    subscribedTeam_ = -1;
}

void AnimalEntity::OnDeath() {
    if (!engine::ServerOnlyGuard::Check("void AnimalEntity::OnDeath()")) return;
    if (isDead) return;
    // Set before anything else, so a call that comes back to this unit during the steps below
    // already sees it as dead.
    isDead = true;
    if (powerParent) powerParent->SetActive(false);
    UnregisterOccupancy();
    if (BattleField* bf = SceneBattleField()) {
        bf->RemoveAnimal(this);
        Unsubscribe();
    }
    // Read before the object is destroyed, since the poof appears only afterwards.
    const engine::Vec3 where = transform().position();
    net::NetworkServer* server = net::NetworkServer::active();
    // A networked unit is removed through the server, so that clients lose their copies too; any
    // other is destroyed only in this process.
    if (server != nullptr && IsSpawnedOnServer()) {
        server->Destroy(gameObject());
    } else {
        engine::Destroy(&gameObject());
    }
    SpawnPoof(where);
}

void AnimalEntity::SpawnPoof(engine::Vec3 position) {
    if (!engine::ServerOnlyGuard::Check("void AnimalEntity::SpawnPoof(Vector3)")) return;
    if (poofVFXPrefab.empty()) return;
    engine::GameObject* poof = engine::Instantiate(poofVFXPrefab, position, 0.0f);
    if (poof == nullptr) return;
    auto* mine = GetComponent<net::NetworkMatch>();
    auto* theirs = poof->GetComponent<net::NetworkMatch>();
    // The poof gets the unit's match id before it is spawned, so it belongs to the right match
    // from the start.
    if (mine != nullptr && theirs != nullptr) theirs->matchId = mine->matchId;
    if (net::NetworkServer* server = net::NetworkServer::active()) server->Spawn(*poof);
}

void AnimalEntity::OnDeployedRpc() {
    if (IsSpawnedOnServer()) SendRpc(kDeployedRpc);
}

void AnimalEntity::RpcJumpVisual() {
    if (IsSpawnedOnServer()) SendRpc(kJumpRpc);
}

void AnimalEntity::PlayFightAudioSfx() {
    if (IsSpawnedOnServer()) SendRpc(kFightRpc);
}

void AnimalEntity::ClientOnDeployed() {
    OnDeployed();
}

void AnimalEntity::OnDeployed() {
    if (!spawn_sfx.empty()) {
        // A unit's own clip takes precedence over the shared "Deploy" sound.
        MatchHooks::Presentation().PlaySfxClip2D(spawn_sfx);
    } else {
        MatchHooks::Presentation().PlaySfxKey(std::string("Deploy"));
    }
}

void AnimalEntity::ClientFightAudio() {
    // The number is drawn on each client, so two players may hear different clips for the same
    // fight.
    MatchHooks::Presentation().PlaySfxKey(fmt::format("Fight{}", engine::Random::RangeInt(1, 4)));
}

namespace {
engine::Routine JumpPulse(engine::Ref<AnimalEntity> unit) {
    if (!unit) co_return;
    const engine::Vec3 noted = unit->transform().localScale();
    float elapsed = 0.0f;
    constexpr float kPulse = AnimalEntity::kJumpInvincibility;
    while (elapsed < kPulse) {
        elapsed += engine::Time::deltaTime();
        // Half a sine wave: the factor starts near 1, reaches 1.5 halfway through the pulse and
        // returns to 1 at its end.
        const float f = 1.0f + 0.5f * std::sin(std::numbers::pi_v<float> * elapsed / kPulse);
        // Tested in every round, because the unit may be destroyed while the routine waits for the
        // next frame.
        if (!unit) co_return;
        unit->transform().SetLocalScale(noted * f);
        co_await engine::NextFrame{};
    }
    // The last step usually overshoots the end of the pulse a little, so the noted scale is put
    // back exactly.
    if (unit) unit->transform().SetLocalScale(noted);
}
}  // namespace

void AnimalEntity::ClientJumpVisual() {
    StartCoroutine(JumpPulse(engine::Ref<AnimalEntity>(this)));
}

namespace {
engine::Routine StopRegenLater(engine::Ref<AnimalEntity> unit) {
    co_await engine::WaitForSeconds(AnimalEntity::kRegenBurstSeconds);
    // The unit may have died during the wait, so the Ref is resolved only now.
    if (AnimalEntity* u = unit.get()) u->StopRegenPS();
}
}  // namespace

void AnimalEntity::OnPowerChanged(const int32_t& oldValue, const int32_t& newValue) {
    if (!engine::NetRoles::IsClientActive()) return;
    if (BoardText* label = powerText.get()) {
        if (powerParent) powerParent->SetActive(true);
        label->SetText(std::to_string(power.get()));
        // A unit mirrored sideways must not mirror its number.
        const bool mirrored = transform().localScale().x < 0.0f;
        // The two scales multiply: on a unit with x scale -1 the label also gets -1, and the
        // product 1 reads normally.
        label->transform().SetLocalScale({mirrored ? -1.0f : 1.0f, 1.0f, 1.0f});
    }
    // An old value of 0 means the power was just assigned, not regained. So 0 to 5 shows no burst,
    // 5 to 7 does, and 7 to 4 does not.
    if (oldValue != 0 && oldValue < newValue && regenBuffPS) {
        regenBuffPS->gameObject().SetActive(true);
        regenBuffPS->SetLooping(true);
        regenBuffPS->Play();
        StartCoroutine(StopRegenLater(engine::Ref<AnimalEntity>(this)));
    }
}

void AnimalEntity::StopRegenPS() {
    // Only the looping ends; the effect is neither stopped nor hidden here.
    if (regenBuffPS) regenBuffPS->SetLooping(false);
}

void AnimalEntity::OnMilkBuffChange(const int32_t&, const int32_t&) {
    UpdateVFX();
}
void AnimalEntity::OnHolyCowBuffChange(const bool&, const bool&) {
    UpdateVFX();
}

void AnimalEntity::UpdateVFX() {
    // Makes one effect match its condition and changes nothing when it already does. As
    // milkBuffCount goes 0, 1, 2, 0, the effect is created at 1, kept at 2 and destroyed at 0. The
    // reference is reset after the destroy so that a later buff creates a new one.
    auto follow = [this](bool wanted, engine::Ref<engine::GameObject>& shown,
                         const std::string& prefab) {
        if (!wanted) {
            if (shown) engine::Destroy(shown.get());
            shown.Reset();
        } else if (!shown && !prefab.empty()) {
            shown = engine::Instantiate(prefab, &transform());
        }
    };
    follow(milkBuffCount > 0, activeMilkVFX, milkVFXPrefab);
    follow(hasHolyCowBuff.get(), activeHolyCowVFX, holyCowVFXPrefab);
    follow(IsInvincible(), activeInvincibleVFX, invincibleVFXPrefab);
}

}  // namespace zoo::match
