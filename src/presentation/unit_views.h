#pragma once

#include <memory>
#include <string>

#include "engine/object.h"
#include "engine/vec.h"
#include "gfx/particle_burst.h"
#include "gfx/skeleton_animation.h"
#include "gfx/sprite_renderer.h"
#include "gfx/world_text.h"
#include "match/board_view.h"

namespace zoo::match {
class AnimalEntity;
class Milk;
struct EffectTemplateData;
struct UnitTemplateData;
}  // namespace zoo::match

namespace zoo::engine {
class GameObject;
}

namespace zoo::presentation {

// Client-side effect templates that units place on themselves while a buff lasts.
inline constexpr const char* kMilkVFX = "MilkBuffVFX";
inline constexpr const char* kHolyCowVFX = "HolyCowBuffVFX";
inline constexpr const char* kInvincibleVFX = "InvincibleVFX";

// Sorting orders of the board's layers, back to front. Units draw at the default order 0, so a
// marker made later with the default order (the shovel's) draws over the unit it targets.
inline constexpr int kBoardCellOrder = -10;
inline constexpr int kTerritoryOrder = -9;
inline constexpr int kUnitRingOrder = -3;
inline constexpr int kPickupOrder = -1;
inline constexpr int kUnitOrder = 0;
inline constexpr int kBuffOrder = 1;
inline constexpr int kEffectOrder = 12;
inline constexpr int kBarOrder = 15;
inline constexpr int kLabelOrder = 20;

/// `match::BoardText` drawn by the world text on its own object.
class WorldLabel : public match::BoardText {
  public:
    void SetText(const std::string& text) override;
    const std::string& text() const override;
    void Awake() override;

  private:
    engine::Ref<gfx::WorldText> target_;
};

/// `match::BoardParticles` played by the particle burst on its own object.
class BurstParticles : public match::BoardParticles {
  public:
    void Play() override;
    void SetLooping(bool loop) override;
    bool looping() const override;
    void Awake() override;

  private:
    engine::Ref<gfx::ParticleBurst> target_;
};

/// `match::UnitAnimation` played by the skeletal animation stand-in on its own object.
class SkeletonPlayer : public match::UnitAnimation {
  public:
    bool HasState() const override { return static_cast<bool>(target_); }
    void SetAnimation(int track, const std::string& name, bool loop) override;
    std::string CurrentAnimation(int track) const override;
    bool CurrentLoops(int track) const override;
    void Awake() override;

  private:
    engine::Ref<gfx::SkeletonAnimation> target_;
};

/// What a unit looks like: its catalog picture (which follows the synchronised animal id, so one
/// template serves several animals) and a ring under it that tells the local player's units from
/// the opponent's.
class UnitView : public engine::Component {
  public:
    engine::Ref<gfx::SpriteRenderer> body;
    engine::Ref<gfx::SpriteRenderer> ring;

    // Opaque, so the software renderer copies a ring's inside instead of blending it.
    static constexpr gfx::Color kAllyRing{0.25f, 0.6f, 1.0f, 1.0f};
    static constexpr gfx::Color kEnemyRing{1.0f, 0.32f, 0.3f, 1.0f};
    /// Whether the ring shows the unit as the local player's.
    bool ShowsAlly() const { return showsAlly_; }

    void Start() override;
    void LateUpdate() override;

  private:
    void Refresh();
    engine::Ref<match::AnimalEntity> unit_;
    int32_t shownId_ = -1;
    bool showsAlly_ = true;
};

/// Hides the drawing of a server's own copy in a process that also runs a client (tests, a
/// local sandbox): only the client's copies are drawn. A copy that is both (a host) is drawn.
class ClientOnlyView : public engine::Component {
  public:
    void Start() override;
};

/// Keeps an object that the server placed once (a pickup) where the local player sees that
/// point: turned by half a turn for the player of team 1, like the units' positions. The local
/// team may become known after the object arrived, so the placement is kept up every frame.
class ServerPlacement : public engine::Component {
  public:
    void Start() override;
    void LateUpdate() override;

  private:
    engine::Vec3 serverPosition_{};
    bool active_ = false;
};

/// A one-shot effect (the puff where a unit died or an egg hatched): placed for the viewer, then
/// burst. A copy made on this client alone (not announced by the server) removes itself once its
/// burst is over; the server removes the networked copies.
class BoardEffect : public engine::Component {
  public:
    engine::Ref<gfx::ParticleBurst> burst;
    void Start() override;
};

/// The catalog picture of an animal id, or null.
std::shared_ptr<gfx::Sprite> AnimalSprite(int32_t animalId);
/// A sprite of the asset manifest by name, or a small white square when it is missing (so a
/// missing picture still shows where something is).
std::shared_ptr<gfx::Sprite> NamedSprite(const std::string& name);
/// The named sprite with a colour multiplied into its pixels once, so it draws untinted: the
/// software renderer copies and blends an untinted sprite much faster than it tints one every
/// frame. Made once per name and colour.
std::shared_ptr<gfx::Sprite> TintedSprite(const std::string& name, gfx::Color color);

/// The template views (`match::MatchPresentation`'s builder calls) and the client-side buff
/// effect templates.
void BuildUnitView(engine::GameObject& root, match::AnimalEntity& unit,
                   const match::UnitTemplateData& data);
void BuildPickupView(engine::GameObject& root, match::Milk& milk);
void BuildEffectView(engine::GameObject& root, const match::EffectTemplateData& data);
/// Registers the buff effect templates (`kMilkVFX`, `kHolyCowVFX`, `kInvincibleVFX`).
void RegisterBuffEffectTemplates();

}  // namespace zoo::presentation
