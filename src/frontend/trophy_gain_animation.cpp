/*
 * Plays a timed sequence as one coroutine: the text pops, pooled icons fly along a curve to the
 * destination, a short hold follows, then the text shrinks away and the object is deactivated.
 * PlayFeedback stops a sequence still running before it starts another, since they share the
 * icons, the text and the canvas group. The coroutine may run on another component, so it tests
 * its own Ref after each wait. Icons are hidden after landing, not destroyed, which leaves them
 * ready for the next sequence.
 */
#include "frontend/trophy_gain_animation.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/game_object.h"
#include "engine/mathf.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/task.h"
#include "engine/templates.h"
#include "engine/time.h"
#include "presentation/audio_sfx_manager.h"
#include "ui/canvas.h"
#include "ui/canvas_group.h"
#include "ui/rect_transform.h"
#include "ui/text.h"

namespace zoo::frontend {

using engine::Mathf;
using engine::Ref;
using engine::Vec3;

namespace {

// Added to `trophyCount` when the pool is first filled: 12 trophies give 17 icons.
constexpr int32_t kSpareIcons = 5;
constexpr float kFirstLaunch = 0.15f;
constexpr float kPopDuration = 0.22f;
constexpr float kPunchDuration = 0.1f;
constexpr float kPunchGain = 0.22f;
constexpr float kHoldSeconds = 0.45f;
constexpr float kFadeDuration = 0.25f;

/// The arc's control point: the midpoint pushed sideways, a quarter turn clockwise of the
/// flight (toward +x when there is no flight at all).
Vec3 ControlPoint(Vec3 p0, Vec3 p2, float arcAmount, engine::Vec2 offset) {
    Vec3 d = p2 - p0;
    engine::Vec2 side{1, 0};
    // With y up, a flight of (100, 0) gives side (0, -1), so an arc of 80 and no offset moves the
    // control point from (50, 0) to (50, -80). Very short flights keep the default side, as they
    // have no usable direction to normalise.
    if (d.SqrMagnitude() > 0.001f) side = engine::Vec2{d.y, -d.x}.Normalized();
    Vec3 p1 = (p0 + p2) * 0.5f + Vec3(side * arcAmount) + Vec3(offset);
    p1.z = p0.z;
    return p1;
}

// Quadratic curve: u = 0 gives p0 and u = 1 gives p2, while u = 0.5 gives a quarter of each end
// plus half of p1, so the path bends toward p1 without reaching it.
Vec3 Bezier(Vec3 p0, Vec3 p1, Vec3 p2, float u) {
    return (1 - u) * (1 - u) * p0 + 2 * u * (1 - u) * p1 + u * u * p2;
}

// Overshoots and settles: p = 0.35 gives 0.625, p = 0.7 gives 1.25 and p = 1 gives 1.
float TextPopScale(float p) {
    if (p < 0.7f) return 1.25f * p / 0.7f;
    return 1.25f - 0.25f * std::min(1.0f, (p - 0.7f) / 0.3f);
}

// Grows during the first fifth of the flight (t = 0.1 gives 0.575), holds 1 until t = 0.75, then
// shrinks to 0.65 at t = 1.
float IconScale(float t) {
    if (t < 0.2f) return 1.15f * t / 0.2f;
    if (t < 0.75f) return 1.0f;
    return 1.0f - 0.35f * std::min(1.0f, (t - 0.75f) * 4.0f);
}

Vec3 Uniform(float s) {
    return {s, s, s};
}

bool InLoadedScene(const engine::GameObject& object) {
    return object.scene() && object.scene()->isLoaded();
}

}  // namespace

void TrophyGainAnimation::Awake() {
    if (canvasGroup) {
        canvasGroup->alpha = 0.0f;
        canvasGroup->blocksRaycasts = false;
    }
    InitializePool();
}

// Falls back to a canvas when the preferred parent is not in a loaded scene. With no canvas
// either, that same parent is returned, which is why AddPooledIcon checks the scene again before
// attaching a copy.
engine::Transform& TrophyGainAnimation::GetValidPoolParent() {
    engine::GameObject& parent =
        trophyPoolContainer ? trophyPoolContainer->gameObject() : gameObject();
    if (InLoadedScene(parent)) return parent.transform();
    auto* canvas = engine::FindObjectOfType<ui::Canvas>();
    return canvas ? canvas->transform() : parent.transform();
}

void TrophyGainAnimation::AddPooledIcon() {
    engine::Transform& parent = GetValidPoolParent();
    engine::GameObject* copy = InLoadedScene(parent.gameObject())
                                   ? engine::Templates::Instantiate(trophyIconTemplate, &parent)
                                   : engine::Templates::Instantiate(trophyIconTemplate);
    auto* rect = copy ? copy->GetComponent<ui::RectTransform>() : nullptr;
    // A copy without a rectangle is destroyed and the pool keeps its size;
    // FlySequenceSingleRoutine reads that unchanged size as failure.
    if (!rect) {
        if (copy) engine::Destroy(copy);
        return;
    }
    copy->SetActive(false);
    pooledIcons.emplace_back(rect);
}

void TrophyGainAnimation::InitializePool() {
    // A filled pool is left alone, so PlayFeedback can call this each time; a pool that is still
    // empty is tried again.
    if (trophyIconTemplate.empty() || !pooledIcons.empty()) return;
    for (int32_t i = 0; i < trophyCount + kSpareIcons; ++i) AddPooledIcon();
}

void TrophyGainAnimation::PlayFeedback(int32_t trophyDelta, ui::RectTransform* destinationOverride,
                                       engine::Component* runner) {
    gameObject().SetActive(true);
    InitializePool();
    engine::Component* host = runner ? runner : this;
    // The old routine is stopped through the component that started it, which may differ from the
    // new host.
    if (activeRoutine.IsRunning() && currentHost) currentHost->StopCoroutine(activeRoutine);
    activeRoutine = {};
    currentHost = host;
    activeRoutine = host->StartCoroutine(
        FlySequenceSingleRoutine(trophyDelta, Ref<ui::RectTransform>(destinationOverride)));
}

engine::Routine TrophyGainAnimation::FlySequenceSingleRoutine(
    int32_t trophyDelta, Ref<ui::RectTransform> destinationOverride) {
    Ref<TrophyGainAnimation> self(this);
    gameObject().SetActive(true);
    // `targetCorner` comes first; the caller's destination is used only when it is unset.
    Ref<ui::RectTransform> destination = targetCorner ? targetCorner : destinationOverride;
    if (canvasGroup) {
        canvasGroup->alpha = 1.0f;
        canvasGroup->blocksRaycasts = false;
    }
    if (auto* sfx = presentation::AudioSfxManager::m_instance.get()) sfx->OnPlayNewAudioClip("Win");

    const Vec3 spawn = centerOrigin ? centerOrigin->transform().position() : transform().position();
    // Tops up the pool when `trophyCount` has been raised beyond the number of icons made so far.
    while (static_cast<int32_t>(pooledIcons.size()) < trophyCount && !trophyIconTemplate.empty()) {
        std::size_t before = pooledIcons.size();
        AddPooledIcon();
        if (pooledIcons.size() == before) break;  // the template makes no rectangle
    }
    if (deltaText) {
        deltaText->SetText(fmt::format("+{0}", trophyDelta));
        deltaText->gameObject().SetActive(true);
        deltaText->transform().SetLocalScale(Uniform(0));
    }

    const Vec3 p0 = spawn;
    // Keeps the spawn's z so the flight stays in one plane. Without a destination the end is the
    // spawn point itself, and the icons loop out along the arc and back.
    auto endPoint = [&] {
        if (!destination) return spawn;
        Vec3 at = destination->transform().position();
        return Vec3{at.x, at.y, spawn.z};
    };
    Vec3 p2 = endPoint();
    Vec3 p1 = ControlPoint(p0, p2, arcAmount, controlPointOffset);

    std::vector<FlyingTrophy> flights;
    // The lower bound of 0 matters: a negative count converted to size_t would become huge, and
    // the whole pool would fly.
    std::size_t flying = std::min<std::size_t>(std::max(0, trophyCount), pooledIcons.size());
    for (std::size_t i = 0; i < flying; ++i) {
        auto& icon = pooledIcons[i];
        if (icon) {
            icon->transform().SetPosition(spawn);
            icon->transform().SetLocalScale(Uniform(0));
            icon->gameObject().SetActive(false);
        }
        // Launches are staggered: with the default 0.04 delay the third icon (i = 2) waits 0.15 +
        // 0.08 = 0.23 seconds.
        flights.push_back({icon, kFirstLaunch + staggerDelay * static_cast<float>(i)});
    }

    float popTimer = 0.0f, punchTimer = 0.0f;
    // Punches scale this noted value, not the current one, so landings in quick succession do not
    // compound.
    const Vec3 startScale = destination ? destination->transform().localScale() : Vec3::one();
    bool allLanded = false;

    while (!allLanded) {
        if (!self) co_return;
        const float dt = engine::Time::deltaTime();
        if (deltaText && popTimer < kPopDuration) {
            popTimer += dt;
            float p = Mathf::Clamp(popTimer / kPopDuration, 0.0f, 1.0f);
            deltaText->transform().SetLocalScale(Uniform(TextPopScale(p)));
        }
        if (destination && punchTimer > 0.0f) {
            punchTimer -= dt;
            // The swell falls in step with the remaining time: 0.05 seconds left gives 1 + 0.22 *
            // 0.5 = 1.11 times the noted scale.
            float factor = punchTimer < 0.0f
                               ? 1.0f
                               : 1.0f + kPunchGain * std::min(1.0f, punchTimer / kPunchDuration);
            destination->transform().SetLocalScale(startScale * factor);
            if (punchTimer <= 0.0f) destination->transform().SetLocalScale(startScale);
        }
        // Read again each frame, so icons already in the air still end at a destination that
        // moves.
        if (destination) {
            p2 = endPoint();
            p1 = ControlPoint(p0, p2, arcAmount, controlPointOffset);
        }

        // Any flight not yet landed when its turn comes clears this, so the loop ends in the frame
        // after the last landing.
        allLanded = true;
        for (auto& flight : flights) {
            if (flight.landed) continue;
            allLanded = false;
            if (flight.delay > 0.0f) {
                flight.delay -= dt;
                continue;
            }
            auto* icon = flight.icon.get();
            if (!flight.launched) {
                flight.launched = true;
                if (icon) {
                    icon->transform().SetPosition(p0);
                    icon->transform().SetLocalScale(Uniform(0));
                    icon->transform().SetAsLastSibling();
                    icon->gameObject().SetActive(true);
                }
            }
            flight.flyTimer += dt;
            float t = Mathf::Clamp(flight.flyTimer / flyDuration, 0.0f, 1.0f);
            if (icon) {
                // Squaring t makes the icon start slowly and speed up: halfway through the time it
                // is at u = 0.25 of the curve's parameter.
                icon->transform().SetPosition(Bezier(p0, p1, p2, t * t));
                icon->transform().SetLocalScale(Uniform(IconScale(t)));
            }
            // Landing depends on the timer alone, so an icon destroyed in flight still counts and
            // the loop can end.
            if (flight.flyTimer >= flyDuration) {
                flight.landed = true;
                if (icon) icon->gameObject().SetActive(false);
                if (destination) punchTimer = kPunchDuration;
            }
        }
        co_await engine::NextFrame{};
    }

    if (!self) co_return;
    // The loop can end while the last landing's punch is still running, so the scale is put back
    // here.
    if (destination) destination->transform().SetLocalScale(startScale);
    co_await engine::WaitForSeconds(kHoldSeconds);
    if (!self) co_return;
    if (deltaText) {
        // The shrink starts from the text's present scale. The canvas group fades in this same
        // loop; without a text it goes straight to 0 below.
        const Vec3 noted = deltaText->transform().localScale();
        float fadeTimer = 0.0f;
        while (fadeTimer < kFadeDuration) {
            fadeTimer += engine::Time::deltaTime();
            float p = Mathf::Clamp(fadeTimer / kFadeDuration, 0.0f, 1.0f);
            if (deltaText) deltaText->transform().SetLocalScale(Vec3::Lerp(noted, Uniform(0), p));
            if (canvasGroup) canvasGroup->alpha = 1.0f - p;
            co_await engine::NextFrame{};
            if (!self) co_return;
        }
        if (deltaText) deltaText->gameObject().SetActive(false);
    }
    if (canvasGroup) canvasGroup->alpha = 0.0f;
    activeRoutine = {};
    gameObject().SetActive(false);
}

}  // namespace zoo::frontend
