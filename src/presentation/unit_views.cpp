/*
 * Builds the visible side of units, pickups and effects, and keeps it in step with match state.
 * The Build functions add sprites, labels and bursts to a template root and hand the match objects
 * the parts they drive. Small wrapper components pass calls on to the graphics components beside
 * them, while view components run each frame to follow a unit's id and team or to turn server
 * positions into the viewer's. Sprites come from named resources, with a plain square as fallback
 * and tinted copies kept in a cache.
 */
#include "presentation/unit_views.h"

#include "engine/game_object.h"
#include "engine/resources.h"
#include "engine/templates.h"
#include "gfx/texture.h"
#include "match/animal_database.h"
#include "match/animal_entity.h"
#include "match/milk.h"
#include "match/unit_templates.h"
#include "net/network_identity.h"
#include "presentation/board_space.h"

namespace zoo::presentation {

namespace {

constexpr float kBodyScale = 0.9f;
constexpr float kBarWidth = 0.8f;
constexpr float kBarHeight = 0.12f;
constexpr gfx::Color kBadgeColor{0.1f, 0.12f, 0.18f, 1.0f};
constexpr gfx::Color kBarBackground{0.08f, 0.1f, 0.14f, 1.0f};
constexpr gfx::Color kBarFill{0.35f, 0.9f, 0.45f, 1.0f};
constexpr gfx::Color kRegenColor{0.4f, 1.0f, 0.5f, 1.0f};

// The colour is baked into the sprite's pixels through TintedSprite, which leaves the renderer's
// own colour free for other uses.
gfx::SpriteRenderer* AddSprite(engine::GameObject& object, const std::string& sprite,
                               gfx::Color color, int order) {
    auto* renderer = object.AddComponent<gfx::SpriteRenderer>();
    renderer->sprite = TintedSprite(sprite, color);
    renderer->sortingOrder = order;
    return renderer;
}

engine::GameObject* Child(engine::GameObject& parent, const char* name, engine::Vec3 at,
                          float scale = 1.0f) {
    engine::GameObject* child = engine::GameObject::Create(name, &parent.transform());
    child->transform().SetLocalPosition(at);
    child->transform().SetLocalScale({scale, scale, 1.0f});
    return child;
}

/// A number on a dark round badge, as units and pickups show them. The label's own object keeps
/// a unit scale: the match mirrors it by its scale's sign.
WorldLabel* AddBadgeLabel(engine::GameObject& label, float fontSize, float badgeSize) {
    // The badge's size goes on a child, so scaling it does not touch the label object or its text.
    engine::GameObject* badge = Child(label, "Badge", {}, badgeSize);
    AddSprite(*badge, "Circle", kBadgeColor, kLabelOrder);
    auto* text = label.AddComponent<gfx::WorldText>();
    text->fontSize = fontSize;
    text->size = {1.0f, 0.5f};
    text->sortingOrder = kLabelOrder + 1;
    return label.AddComponent<WorldLabel>();
}

/// The bar's background on the bar object, and the fill under the pivot: the pivot sits at the
/// bar's left end, so the match's horizontal scale of the pivot fills from the left.
void DressLoadingBar(engine::GameObject& root) {
    engine::Transform* bar = root.transform().Find("LoadingBar");
    if (bar == nullptr) return;
    // NamedSprite falls back to a square, so there is a picture to measure even without a "Bar"
    // resource.
    const engine::Vec2 picture = NamedSprite("Bar")->worldSize();
    bar->SetLocalPosition({0.0f, -0.56f, 0.0f});
    // Dividing by the picture's size gives a fixed world size: a picture 2 units wide is scaled by
    // 0.8 / 2 = 0.4.
    bar->SetLocalScale({kBarWidth / picture.x, kBarHeight / picture.y, 1.0f});
    AddSprite(bar->gameObject(), "Bar", kBarBackground, kBarOrder);
    engine::Transform* pivot = bar->Find("Pivot");
    if (pivot == nullptr) return;
    pivot->SetLocalPosition({-0.5f * picture.x, 0.0f, 0.0f});
    // The fill is shifted right by half its width to cancel the pivot's shift left. For a picture
    // 2 wide, the pivot is at -1 and the fill's centre at 0; scaling the pivot by 0.5 puts the
    // centre at -0.5 with width 1, so it covers -1 to 0 and the left edge stays put.
    engine::GameObject* fill = Child(pivot->gameObject(), "Fill", {0.5f * picture.x, 0.0f, 0.0f});
    fill->transform().SetLocalScale({1.0f, 0.6f, 1.0f});
    AddSprite(*fill, "Bar", kBarFill, kBarOrder + 1);
}

// True only on a pure client. A host is server and client at once, so its objects keep their
// server positions.
bool IsNetworkCopyOnClient(const engine::GameObject& object) {
    const auto* identity = object.GetComponent<net::NetworkIdentity>();
    return identity != nullptr && identity->isClient() && !identity->isServer();
}

}  // namespace

std::shared_ptr<gfx::Sprite> NamedSprite(const std::string& name) {
    if (auto sprite = engine::Resources::Load<gfx::Sprite>(name)) return sprite;
    // Built once and shared by all missing names. Four pixels at 4 pixels per unit make a square
    // one world unit wide.
    static const std::shared_ptr<gfx::Sprite> square = [] {
        auto texture = gfx::Texture::Create(4, 4, gfx::Color::white());
        texture->SetFilter(gfx::FilterMode::Point);
        return gfx::Sprite::Create(texture, {0.5f, 0.5f}, 4.0f);
    }();
    return square;
}

// Multiplies each pixel of the named sprite by the colour and caches the result. White, or a
// sprite without a texture, returns the plain sprite with no copy made.
std::shared_ptr<gfx::Sprite> TintedSprite(const std::string& name, gfx::Color color) {
    const std::shared_ptr<gfx::Sprite> plain = NamedSprite(name);
    if (color == gfx::Color::white() || !plain->texture) return plain;
    // The colour is compared in 8-bit form, so float colours that convert to the same bytes share
    // one copy.
    const gfx::Rgba8 key = gfx::Rgba8::From(color);
    struct Made {
        std::string name;
        gfx::Rgba8 color;
        std::shared_ptr<gfx::Sprite> source, sprite;
    };
    static std::vector<Made> made;
    // The source sprite is part of the match: when a name now loads a different sprite, the old
    // copy is not returned.
    for (const Made& m : made)
        if (m.name == name && m.color == key && m.source == plain) return m.sprite;
    gfx::Image pixels = plain->texture->pixels();
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            gfx::Rgba8 p = pixels.At(x, y);
            // Integer arithmetic rounds down: a channel of 200 with a tint of 128 gives 25600 /
            // 255 = 100. A tint of 255 leaves the channel unchanged.
            p.r = static_cast<uint8_t>(p.r * key.r / 255);
            p.g = static_cast<uint8_t>(p.g * key.g / 255);
            p.b = static_cast<uint8_t>(p.b * key.b / 255);
            p.a = static_cast<uint8_t>(p.a * key.a / 255);
            pixels.Set(x, y, p);
        }
    }
    auto texture = std::make_shared<gfx::Texture>(std::move(pixels), plain->texture->filter());
    // Rect, pivot and pixels per unit carry over, so the tinted copy has the same size and
    // placement as its source.
    auto sprite = gfx::Sprite::Create(texture, plain->rect, plain->pivot, plain->pixelsPerUnit);
    // A new engine registers its own sprites; copies made from the old ones go.
    std::erase_if(made, [&](const Made& m) { return m.name == name && m.source != plain; });
    made.push_back({name, key, plain, sprite});
    return sprite;
}

// Unlike NamedSprite this gives null for an unknown id, an empty asset name or a failed load, so
// callers can keep the picture they have.
std::shared_ptr<gfx::Sprite> AnimalSprite(int32_t animalId) {
    const match::AnimalData* entry = match::AnimalEntity::CatalogEntry(animalId);
    if (entry == nullptr || entry->assetName.empty()) return nullptr;
    return engine::Resources::Load<gfx::Sprite>(entry->assetName);
}

// Looks for the text on its own object, so the WorldText has to be there first; AddBadgeLabel adds
// them in that order.
void WorldLabel::Awake() {
    target_ = GetComponent<gfx::WorldText>();
}
void WorldLabel::SetText(const std::string& text) {
    if (target_) target_->text = text;
}
const std::string& WorldLabel::text() const {
    // The function returns a reference, so the empty answer needs storage that outlives the call.
    static const std::string none;
    return target_ ? target_->text : none;
}

// The burst is found the same way as a label's text; without one, Play and SetLooping do nothing
// and looping is false.
void BurstParticles::Awake() {
    target_ = GetComponent<gfx::ParticleBurst>();
}
void BurstParticles::Play() {
    if (target_) target_->Play();
}
void BurstParticles::SetLooping(bool loop) {
    if (target_) target_->loop = loop;
}
bool BurstParticles::looping() const {
    return target_ && target_->loop;
}

void SkeletonPlayer::Awake() {
    target_ = GetComponent<gfx::SkeletonAnimation>();
}
void SkeletonPlayer::SetAnimation(int track, const std::string& name, bool loop) {
    if (target_) target_->state().SetAnimation(track, name, loop);
}
// A track with nothing playing and a missing skeleton both give an empty name.
std::string SkeletonPlayer::CurrentAnimation(int track) const {
    if (!target_) return {};
    const gfx::TrackEntry* entry = target_->state().GetCurrent(track);
    return entry != nullptr ? entry->animationName : std::string();
}
bool SkeletonPlayer::CurrentLoops(int track) const {
    if (!target_) return false;
    const gfx::TrackEntry* entry = target_->state().GetCurrent(track);
    return entry != nullptr && entry->loop;
}

void UnitView::Start() {
    unit_ = GetComponent<match::AnimalEntity>();
    // A copy the server never announced (a deployment preview) is no unit of either side.
    const auto* identity = GetComponent<net::NetworkIdentity>();
    // A net id of 0 means the object was never spawned over the network. Resetting the ring also
    // makes Refresh skip the team colouring.
    if (ring && (identity == nullptr || identity->netId() == 0)) {
        ring->SetEnabled(false);
        ring.Reset();
    }
    Refresh();
}

void UnitView::LateUpdate() {
    Refresh();
}

void UnitView::Refresh() {
    const match::AnimalEntity* unit = unit_.get();
    if (unit == nullptr) return;
    // The id is remembered even when it has no sprite, so the lookup is not repeated each frame
    // and the body keeps its current picture.
    if (unit->animalId.get() != shownId_ && body) {
        shownId_ = unit->animalId.get();
        if (auto sprite = AnimalSprite(shownId_)) body->sprite = sprite;
    }
    if (ring) {
        const int32_t local = LocalTeam();
        // While the local team is still unknown (-1), team 0 counts as the ally; the next refresh
        // after it is known corrects the ring.
        const bool ally = unit->team.get() == (local == -1 ? 0 : local);
        // The ring's sprite is replaced only when the side changes, which spares a cache search
        // per unit and frame.
        if (ally != showsAlly_) {
            showsAlly_ = ally;
            ring->sprite = TintedSprite("Circle", ally ? kAllyRing : kEnemyRing);
        }
    }
}

void ClientOnlyView::Start() {
    const auto* identity = GetComponent<net::NetworkIdentity>();
    // Renderers are switched off only on a server that is not also a client; hosts, clients and
    // objects without an identity stay visible.
    if (identity == nullptr || !identity->isServer() || identity->isClient()) return;
    for (auto* renderer : GetComponentsInChildren<gfx::WorldRenderer>(true))
        renderer->SetEnabled(false);
}

void ServerPlacement::Start() {
    active_ = IsNetworkCopyOnClient(gameObject());
    // The server's position is saved once and each later placement starts from it. Converting the
    // transform's current position instead would apply the conversion to an already converted
    // value.
    serverPosition_ = transform().position();
    LateUpdate();
}

void ServerPlacement::LateUpdate() {
    if (active_) transform().SetPosition(ServerToViewer(serverPosition_));
}

// Places an effect for the viewer, plays it and removes it if it is local. Networked effects are
// not destroyed here, since their removal belongs to the network side.
void BoardEffect::Start() {
    const bool networked = GetComponent<net::NetworkIdentity>() != nullptr &&
                           GetComponent<net::NetworkIdentity>()->netId() != 0;
    if (IsNetworkCopyOnClient(gameObject()))
        transform().SetPosition(ServerToViewer(transform().position()));
    if (burst) {
        burst->Play();
        // The delay covers both times: BuildEffectView sets each to data.duration, so an effect of
        // 0.4 s is removed after 0.8 s.
        if (!networked) engine::Destroy(&gameObject(), burst->lifetime + burst->duration);
    } else if (!networked) {
        engine::Destroy(&gameObject());
    }
}

// Dresses a unit's root and fills in the references that the match code drives: the power label
// and its parent, the regeneration burst and the names of the buff effects.
void BuildUnitView(engine::GameObject& root, match::AnimalEntity& unit,
                   const match::UnitTemplateData& data) {
    (void)data;
    root.AddComponent<ClientOnlyView>();
    auto* view = root.AddComponent<UnitView>();
    // The animation stand-in moves its own object, so the picture gets a child of its own. It
    // comes first: a deployment preview tints the first sprite it finds.
    engine::GameObject* visual = Child(root, "Visual", {}, kBodyScale);
    view->body = AddSprite(*visual, "Circle", gfx::Color::white(), kUnitOrder);
    // The skeleton goes on before its player, whose Awake looks for it on the same object.
    visual->AddComponent<gfx::SkeletonAnimation>();
    visual->AddComponent<SkeletonPlayer>();
    engine::GameObject* ring = Child(root, "Ring", {0.0f, -0.05f, 0.0f}, 0.95f);
    view->ring = AddSprite(*ring, "Circle", UnitView::kAllyRing, kUnitRingOrder);

    engine::GameObject* power = Child(root, "Power", {0.0f, 0.5f, 0.0f});
    unit.powerParent = power;
    unit.powerText = AddBadgeLabel(*Child(*power, "PowerLabel", {}), 0.3f, 0.42f);

    engine::GameObject* regen = Child(root, "RegenBurst", {});
    auto* burst = regen->AddComponent<gfx::ParticleBurst>();
    burst->color = kRegenColor;
    burst->count = 10;
    burst->lifetime = 0.45f;
    burst->speed = 1.6f;
    burst->size = 0.12f;
    burst->duration = 0.25f;
    burst->sortingOrder = kEffectOrder;
    // The match gets the wrapper, not the burst itself; the wrapper is added last so that it finds
    // the burst.
    unit.regenBuffPS = regen->AddComponent<BurstParticles>();

    DressLoadingBar(root);

    // These are only template names; RegisterBuffEffectTemplates has to run before anything can be
    // created from them.
    unit.milkVFXPrefab = kMilkVFX;
    unit.holyCowVFXPrefab = kHolyCowVFX;
    unit.invincibleVFXPrefab = kInvincibleVFX;
}

void BuildPickupView(engine::GameObject& root, match::Milk& milk) {
    root.AddComponent<ClientOnlyView>();
    // A pickup's position is converted from the one it has at Start, so this component suits
    // objects that stay where they were spawned.
    root.AddComponent<ServerPlacement>();
    engine::GameObject* picture = Child(root, "Picture", {}, 0.7f);
    AddSprite(*picture, "Milk", gfx::Color::white(), kPickupOrder);
    milk.powerText = AddBadgeLabel(*Child(root, "Gain", {0.0f, -0.24f, 0.0f}), 0.2f, 0.28f);
    // The multiplier's object belongs to the pickup already and may be absent, in which case no
    // multiplier label is made.
    if (engine::GameObject* badgeParent = milk.multiplierParent.get()) {
        badgeParent->transform().SetLocalPosition({0.26f, 0.24f, 0.0f});
        milk.multiplierText = AddBadgeLabel(*badgeParent, 0.18f, 0.28f);
        // Shown once a count above one arrives.
        badgeParent->SetActive(false);
    }
}

void BuildEffectView(engine::GameObject& root, const match::EffectTemplateData& data) {
    auto* burst = root.AddComponent<gfx::ParticleBurst>();
    burst->color = {0.95f, 0.95f, 0.9f, 0.9f};
    burst->count = 14;
    burst->lifetime = data.duration;
    burst->speed = 2.2f;
    burst->size = 0.16f;
    burst->duration = data.duration;
    burst->sortingOrder = kEffectOrder;
    root.AddComponent<ClientOnlyView>();
    // The effect needs the burst reference: without it, a local BoardEffect would destroy itself
    // at Start.
    root.AddComponent<BoardEffect>()->burst = burst;
}

// Registers the builders behind the three names that BuildUnitView stores in a unit; each dresses
// a fresh root with one sprite.
void RegisterBuffEffectTemplates() {
    // Children of the unit that follow it while the buff lasts.
    engine::Templates::Register(kMilkVFX, [](engine::GameObject& root) {
        root.transform().SetLocalPosition({-0.36f, 0.36f, 0.0f});
        root.transform().SetLocalScale({0.36f, 0.36f, 1.0f});
        AddSprite(root, "Milk", gfx::Color::white(), kBuffOrder);
    });
    engine::Templates::Register(kHolyCowVFX, [](engine::GameObject& root) {
        root.transform().SetLocalScale({1.12f, 1.12f, 1.0f});
        // One step above the team ring in the sorting order, and at a scale of 1.12 wider than the
        // ring's 0.95, so a gold rim shows around it.
        AddSprite(root, "Circle", {1.0f, 0.85f, 0.25f, 0.6f}, kUnitRingOrder + 1);
    });
    engine::Templates::Register(kInvincibleVFX, [](engine::GameObject& root) {
        root.transform().SetLocalScale({1.05f, 1.05f, 1.0f});
        // The low alpha of 0.35 lets the unit show through the white disc.
        AddSprite(root, "Circle", {1.0f, 1.0f, 1.0f, 0.35f}, kBuffOrder);
    });
}

}  // namespace zoo::presentation
