#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"
#include "engine/vec.h"
#include "match/animal_data.h"
#include "match/battle_field.h"
#include "match/board_view.h"
#include "match/match_timer.h"
#include "net/network_behaviour.h"

namespace zoo::engine {
class GameObject;
}

namespace zoo::match {

class BattleField;

/// The networked base of every battlefield unit. The server owns all unit logic (set-up,
/// walking, first-contact fights, team buffs, death); clients only draw what the synchronised
/// fields and the three calls tell them.
class AnimalEntity : public net::NetworkBehaviour {
  public:
    /// A jump makes the unit invincible this long (and the clients pulse it as long).
    static constexpr float kJumpInvincibility = 0.25f;
    /// Each holy cow of the team adds this share of a walking unit's speed.
    static constexpr float kHolyCowSpeedBonus = 0.05f;

    AnimalEntity();
    ~AnimalEntity() override;

    SyncVar<int32_t> animalId{this, "animalId", 0};
    SyncVar<int32_t> power{this, "power", 0, &AnimalEntity::OnPowerChanged};
    SyncVar<float> speed{this, "speed", 0.0f};
    SyncVar<int32_t> team{this, "team", 0};
    SyncVar<int32_t> milkBuffCount{this, "milkBuffCount", 0, &AnimalEntity::OnMilkBuffChange};
    SyncVar<bool> hasHolyCowBuff{this, "hasHolyCowBuff", false, &AnimalEntity::OnHolyCowBuffChange};

    // Template values.
    std::string spawn_sfx;
    std::string milkVFXPrefab;
    std::string holyCowVFXPrefab;
    std::string invincibleVFXPrefab;
    std::string poofVFXPrefab;
    LEVEL level = LEVEL::ORDINARY;
    bool shouldRegisterOccupancy = true;
    std::string SpawnAnimation;
    /// The power label's container, hidden until the first power change.
    engine::Ref<engine::GameObject> powerParent;
    /// The burst shown when the power rises.
    engine::Ref<BoardParticles> regenBuffPS;
    engine::Ref<BoardText> powerText;
    /// How long a power rise keeps the burst looping.
    static constexpr float kRegenBurstSeconds = 0.5f;

    // Client state.
    engine::Ref<engine::GameObject> activeMilkVFX, activeHolyCowVFX, activeInvincibleVFX;
    /// The unit's own animation player, taken when the unit starts on a client.
    engine::Ref<UnitAnimation> skeletonAnimation;

    virtual void Setup(int32_t id, int32_t power, float speed, int32_t team);
    virtual void OnDragonLevelUpdate(int32_t newLevel) { (void)newLevel; }
    virtual void OnDragonSpawned(int32_t dragonLevel) { (void)dragonLevel; }
    virtual void OnHolyCowUpdate(int32_t newCount);
    virtual void OnDeployed();
    virtual void ConfigureVisuals();
    virtual void PlaySpawnAnimation();
    virtual bool IsInvincible() const { return invincibilityTimer > kTimerTolerance; }
    virtual bool WillJump() const { return false; }
    virtual void Move();
    virtual void OnEncounterEnemy(AnimalEntity& enemy);
    virtual void OnTakeDamage(AnimalEntity& other);
    virtual void OnTakeDamage(int32_t hp);
    virtual void OnDeath();

    /// Set by the first death: a dead unit takes no further contacts, damage or death while its
    /// object waits for the end-of-frame destroy.
    bool IsDead() const { return isDead; }
    int32_t JumpsLeft() const { return jumpCount; }
    /// The room's result is declared: the unit neither moves, acts nor scores from now on.
    bool PlayStopped() const;
    /// Whether the unit holds a cell, and which.
    bool HoldsCell() const { return isRegistered; }
    engine::Vec2Int HeldCell() const { return registeredGridPos; }

    void RegisterOccupancy();
    void UnregisterOccupancy();
    float GetEffectiveSpeed() const;
    /// The velocity the server moved the unit at in this frame, per second of game time (zero
    /// while it stands or play has stopped).
    engine::Vec2 velocity() const { return velocity_; }
    /// A disabled unit (the match's end) no longer moves.
    void OnDisable() override { velocity_ = engine::Vec2{}; }
    int32_t GetEffectivePower() const { return power; }
    void Jump();
    void SpawnPoof(engine::Vec3 position);
    void UpdateVFX();
    /// Ends the looping of the power-rise burst; the running cycle fades out.
    void StopRegenPS();

    // Server-to-all-clients calls.
    void OnDeployedRpc();
    void RpcJumpVisual();
    void PlayFightAudioSfx();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter2D(engine::Collider2D& other) override;

    /// A copy of a template placed in this unit's scene with this unit's room id (not spawned).
    engine::GameObject* PlaceInRoom(const std::string& prefab, engine::Vec3 position,
                                    float rotation) const;
    /// Announces an object on the network without an owner (nothing without a server).
    static void SpawnWithoutOwner(engine::GameObject& object);
    /// The catalog entry of an id, or null (nothing logged for id 0).
    static const AnimalData* CatalogEntry(int32_t id);

    /// Registers the client side of the unit calls with the networking layer (once per process).
    static void RegisterNetworkCalls();

  protected:
    int32_t jumpCount = 0;
    bool isDead = false;
    /// Set by each frame's movement; a kind that moves the unit further adds its share.
    engine::Vec2 velocity_{};

    /// The set-up's synchronised values and the walking direction of the team.
    void AssignStats(int32_t id, int32_t newPower, float newSpeed, int32_t newTeam);
    /// Progress bars show their fill as the pivot's horizontal scale.
    static void SetBarScale(const engine::Ref<engine::GameObject>& pivot, float fill);
    BattleField* SceneBattleField() const;
    bool HasEncountered(const AnimalEntity* other) const;
    /// Spends one jump: 0.25 s of invincibility and the pulse on the clients.
    void SpendJump();
    /// Server-to-clients call that reaches nobody (and warns nobody) before the unit is spawned.
    bool IsSpawnedOnServer() const;
    /// Its object's destroy has been asked for.
    bool ObjectDestroying() const;
    /// Whether the server's per-frame work of a kind runs this frame (server, unit alive, no
    /// result declared yet).
    bool ServerStepActive() const;

  private:
    void OnPowerChanged(const int32_t& oldValue, const int32_t& newValue);
    void OnMilkBuffChange(const int32_t& oldValue, const int32_t& newValue);
    void OnHolyCowBuffChange(const bool& oldValue, const bool& newValue);
    void ClientOnDeployed();
    void ClientJumpVisual();
    void ClientFightAudio();
    void Unsubscribe();

    engine::Vec2Int registeredGridPos{};
    bool isRegistered = false;
    engine::Vec2 moveDirection{0.0f, 1.0f};
    double invincibilityTimer = 0.0;
    int32_t prevHolyCowBuff = 0;
    std::vector<engine::Ref<AnimalEntity>> animalsEncountered;

    engine::Ref<BattleField> subscribedField_;
    mutable BattleField::Link fieldLink_;
    int32_t subscribedTeam_ = -1;
    engine::EventToken holyCowToken_ = 0;
    engine::EventToken dragonLevelToken_ = 0;
    engine::EventToken dragonSpawnedToken_ = 0;
};

}  // namespace zoo::match
