/*
 * Steps the engine in frames of 0.01 s and checks how a trophy gain is shown: a signed number
 * pops, pooled icons fly along an arc to a counter, each landing punches that counter, and the
 * panel fades and switches itself off. The fixture builds the screen and wires the animation
 * before the panel wakes, because waking fills the icon pool. Tests call PlayFeedback, step frames
 * and read positions, scales, alpha and active flags in between. Expected numbers are worked out
 * from the animation's delays and curve constants, so changing those means changing the numbers
 * here.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "audio/audio_backend.h"
#include "engine/game_object.h"
#include "engine/templates.h"
#include "frontend/trophy_gain_animation.h"
#include "gfx/screen.h"
#include "presentation/audio_sfx_manager.h"
#include "ui/canvas.h"
#include "ui/canvas_group.h"
#include "ui/image.h"
#include "ui/text.h"
#include "ui/ui_fixture.h"
#include "ui/ui_object.h"

namespace zoo::frontend {
namespace {

using engine::Vec2;
using engine::Vec3;
using ui::RectTransform;

// The constructor registers the template under this key and hands the same key to the animation;
// the pool fills only if the two match.
constexpr const char* kIconTemplate = "Test/TrophyIcon";

/// A home screen with a trophy counter and the feedback panel, on a canvas whose units are
/// screen pixels. Frames are 0.01 s.
class TrophyFeedbackTest : public ui::testing::UiTest {
  protected:
    TrophyFeedbackTest() {
        // The null backend comes first, so the tests need no sound device.
        audio::Audio::UseNull();
        gfx::Screen::SetSize(1000, 1600);
        // Registered before the panel wakes, since that is when the pool makes its icons from it.
        engine::Templates::Register(kIconTemplate, [](engine::GameObject& root) {
            root.AddComponent<RectTransform>()->SetSizeDelta({40, 40});
            root.AddComponent<ui::Image>();
        });
        canvas = ui::CreateUiObject("Canvas");
        canvas->gameObject().AddComponent<ui::Canvas>()->SetScaleFactor(1.0f);
        counter = Place("TrophyCounter", canvas, {800, 1500});
        // The host sits on the canvas and not on the panel, because the panel switches itself off
        // at the end while the canvas stays active.
        host = canvas->gameObject().AddComponent<HostComponent>();

        // Authored on an inactive object, as a scene builder does, so it wakes with its parts.
        panel = ui::CreateUiObject("Feedback", canvas);
        panel->gameObject().SetActive(false);
        group = panel->gameObject().AddComponent<ui::CanvasGroup>();
        origin = Place("Centre", panel, {500, 800});
        auto* textObject = Place("Delta", panel, {500, 900});
        text = textObject->gameObject().AddComponent<ui::Text>();
        pool = Place("Pool", panel, {0, 0});
        feedback = panel->gameObject().AddComponent<TrophyGainAnimation>();
        feedback->canvasGroup = group;
        feedback->centerOrigin = origin;
        feedback->deltaText = text;
        feedback->trophyIconTemplate = kIconTemplate;
        feedback->trophyPoolContainer = pool;
        // Waking builds the pool, so the fields above have to be set by now.
        panel->gameObject().SetActive(true);
        Step();
    }

    // Has no behaviour; it gives PlayFeedback a component to use as its host.
    struct HostComponent : engine::Component {};

    // The position is set after parenting and in screen terms, so tests can compare it directly
    // with where icons land.
    RectTransform* Place(const std::string& name, RectTransform* parent, Vec2 at) {
        auto* rect = ui::CreateUiObject(name, parent);
        rect->transform().SetPosition(at);
        return rect;
    }
    void Step(double dt = 0.01) {
        gfx::Input::NewFrame();
        engine.Step(dt);
    }
    void Run(double seconds) {
        // Adding 0.5 rounds to the nearest frame count: 0.15 s gives 15 frames even if the
        // division comes out slightly below 15.
        for (int i = 0, n = static_cast<int>(seconds / 0.01 + 0.5); i < n; ++i) Step();
    }
    /// Frames until the icon has launched and landed.
    void UntilLanded(RectTransform* icon) {
        while (!icon->gameObject().activeSelf()) Step();
        while (icon->gameObject().activeSelf()) Step();
    }
    // An icon is active just while it flies, hidden before its launch and again after landing, so
    // counting active icons counts flights.
    int FlyingIcons() const {
        int n = 0;
        for (auto& icon : feedback->pooledIcons) n += icon->gameObject().activeSelf();
        return n;
    }

    RectTransform* canvas = nullptr;
    RectTransform* counter = nullptr;
    RectTransform* panel = nullptr;
    RectTransform* origin = nullptr;
    RectTransform* pool = nullptr;
    ui::CanvasGroup* group = nullptr;
    ui::Text* text = nullptr;
    HostComponent* host = nullptr;
    TrophyGainAnimation* feedback = nullptr;
};

TEST_F(TrophyFeedbackTest, ThePoolIsMadeOnceWithFiveSpareIconsAndStartsHidden) {
    // Twelve icons fly by default and five are spare, which makes 17.
    ASSERT_EQ(feedback->pooledIcons.size(), 17u);
    for (auto& icon : feedback->pooledIcons) {
        EXPECT_FALSE(icon->gameObject().activeSelf());
        EXPECT_EQ(icon->transform().parent(), &pool->transform());
    }
    EXPECT_EQ(group->alpha, 0.0f);
    // An invisible panel must not swallow touches meant for the screen below.
    EXPECT_FALSE(group->blocksRaycasts);
    // A second call finds the pool filled and adds nothing.
    feedback->InitializePool();
    EXPECT_EQ(feedback->pooledIcons.size(), 17u);
}

struct GainCase {
    const char* name;
    int gain;
    const char* shown;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GainCase. Failures then show the case's name.
void PrintTo(const GainCase& c, std::ostream* os) {
    *os << c.name;
}

class TrophyGainTextTest : public TrophyFeedbackTest,
                           public ::testing::WithParamInterface<GainCase> {};

TEST_P(TrophyGainTextTest, ShowsAPlusSignAndAlwaysFliesTwelveIcons) {
    feedback->PlayFeedback(GetParam().gain, counter, host);
    EXPECT_EQ(text->text(), GetParam().shown);
    int most = 0, launched = 0;
    std::vector<bool> seen(17, false);
    // 150 frames are 1.5 s. The last icon launches at about 0.6 s and lands at about 1.14 s, so
    // each flight is seen from start to end.
    for (int frame = 0; frame < 150; ++frame) {
        Step();
        most = std::max(most, FlyingIcons());
        for (std::size_t i = 0; i < 17; ++i)
            if (feedback->pooledIcons[i]->gameObject().activeSelf()) seen[i] = true;
    }
    for (bool s : seen) launched += s;
    EXPECT_EQ(launched, 12) << "the first twelve of the pool fly";
    // The thirteenth icon is the first spare and must stay hidden.
    EXPECT_FALSE(seen[12]);
    EXPECT_GT(most, 1) << "flights overlap";
}

// Zero is included to show that it still gets a plus sign and the full flight of icons.
INSTANTIATE_TEST_SUITE_P(Gains, TrophyGainTextTest,
                         ::testing::Values(GainCase{"Fifteen", 15, "+15"},
                                           GainCase{"Zero", 0, "+0"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(TrophyFeedbackTest, IconsLaunchStaggeredAfterTheirDelays) {
    feedback->PlayFeedback(10, counter, host);
    // -1 marks an icon that has not launched, so that only its first active frame is recorded.
    std::vector<double> launchedAt(12, -1);
    // Icon 11 waits 0.15 + 0.44 = 0.59 s and is expected at 0.60 s, well within these 0.8 s. The
    // tolerance used below is one frame plus a little for rounding.
    for (int frame = 1; frame <= 80; ++frame) {
        Step();
        for (std::size_t i = 0; i < 12; ++i)
            if (launchedAt[i] < 0 && feedback->pooledIcons[i]->gameObject().activeSelf())
                launchedAt[i] = frame * 0.01;
    }
    // Icon i waits 0.15 + 0.04 i s and leaves in the first frame after that.
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_NEAR(launchedAt[i], 0.15 + 0.04 * i + 0.01, 0.0101) << "icon " << i;
}

TEST_F(TrophyFeedbackTest, AnIconSpeedsUpAlongTheArcAndPopsBeforeItShrinks) {
    // One icon and a flight of one second make each frame worth t = 0.01, so frame numbers read as
    // hundredths of the flight.
    feedback->trophyCount = 1;
    feedback->flyDuration = 1.0f;
    feedback->arcAmount = 100.0f;
    feedback->PlayFeedback(1, counter, host);
    auto* icon = feedback->pooledIcons[0].get();
    while (!icon->gameObject().activeSelf()) Step();
    // Launched: flyTimer is 0.01 now and grows by 0.01 a frame.
    std::vector<Vec3> position{icon->transform().position()};
    std::vector<float> scale{icon->transform().localScale().x};
    // Stops at t = 0.99, because the next frame lands the icon.
    for (int k = 2; k <= 99; ++k) {
        Step();
        position.push_back(icon->transform().position());
        scale.push_back(icon->transform().localScale().x);
    }
    // The first sample was taken at t = 0.01, so at(50) is index 49.
    auto at = [](int hundredths) { return static_cast<std::size_t>(hundredths - 1); };
    // Halfway between frames, away from the curve's joints at t = 0.2 and 0.75.
    EXPECT_NEAR(scale[at(10)], 1.15f * 0.5f, 1e-3);
    // Up to t = 0.2 the scale is 1.15 * t / 0.2, which gives 0.575 at t = 0.10 and 1.0925 at t =
    // 0.19.
    EXPECT_NEAR(scale[at(19)], 1.15f * 0.95f, 1e-3) << "grows toward 1.15 at t = 0.2";
    EXPECT_EQ(scale[at(21)], 1.0f) << "then 1 at once";
    EXPECT_EQ(scale[at(74)], 1.0f);
    // Past t = 0.75 the scale drops by 0.35 over the last quarter. At t = 0.80 a fifth of that
    // quarter is done: 1 - 0.07 = 0.93.
    EXPECT_NEAR(scale[at(80)], 1.0f - 0.35f * 0.2f, 1e-3);
    EXPECT_NEAR(scale[at(99)], 1.0f - 0.35f * 0.96f, 1e-3);

    // From (500, 800) to (800, 1500): d = (300, 700), the side (700, -300) / |d|.
    Vec3 p0{500, 800, 0}, p2{800, 1500, 0};
    float length = std::sqrt(300.0f * 300.0f + 700.0f * 700.0f);
    // The control point is the midpoint (650, 1150) pushed 100 units sideways, to about (741.9,
    // 1110.6).
    Vec3 p1 = (p0 + p2) * 0.5f + Vec3{700 / length, -300 / length, 0} * 100.0f;
    // The flight eases in with u = t * t, so half the time covers a quarter of the curve's
    // parameter.
    float u = 0.25f;  // t = 0.5
    // A quadratic Bezier with weights 0.5625, 0.375 and 0.0625, which comes to about (609.5,
    // 960.2).
    Vec3 expected = (1 - u) * (1 - u) * p0 + 2 * u * (1 - u) * p1 + u * u * p2;
    EXPECT_NEAR(position[at(50)].x, expected.x, 0.5);
    EXPECT_NEAR(position[at(50)].y, expected.y, 0.5);

    while (icon->gameObject().activeSelf()) Step();  // t = 1: it lands on the counter
    EXPECT_FALSE(icon->gameObject().activeSelf());
    // 1 - 0.35 = 0.65 is the scale at landing. Hiding the icon leaves its transform as it was, so
    // it can still be read.
    EXPECT_NEAR(icon->transform().localScale().x, 0.65f, 1e-3);
    EXPECT_NEAR(icon->transform().position().x, 800, 0.01);
    EXPECT_NEAR(icon->transform().position().y, 1500, 0.01);
}

TEST_F(TrophyFeedbackTest, EachLandingPunchesTheCounterAndItsScaleComesBack) {
    // A scale other than 1 shows that the punch multiplies the counter's own scale and afterwards
    // returns to it, not to 1.
    counter->transform().SetLocalScale({2, 2, 2});
    feedback->PlayFeedback(3, counter, host);
    auto* first = feedback->pooledIcons[0].get();
    UntilLanded(first);
    EXPECT_EQ(counter->transform().localScale().x, 2.0f) << "the landing frame restarts the timer";
    Step();
    // One frame into the punch: 2 * (1 + 0.198) = 2.396.
    EXPECT_NEAR(counter->transform().localScale().x, 2.0f * (1 + 0.22f * 0.9f), 1e-3);
    float peak = 0;
    // These 1.2 s outlast the remaining eleven landings and the last punch.
    for (int i = 0; i < 120; ++i) {
        Step();
        peak = std::max(peak, counter->transform().localScale().x);
    }
    // Landings come faster than a punch fades. If each one started from the already enlarged
    // scale, the peak would climb past 2.44.
    EXPECT_LE(peak, 2.0f * 1.22f);
    EXPECT_EQ(counter->transform().localScale(), (Vec3{2, 2, 2}));
}

TEST_F(TrophyFeedbackTest, AMovingCounterBendsTheRemainingFlightsTowardIt) {
    feedback->PlayFeedback(5, counter, host);
    Run(0.3);
    counter->transform().SetPosition(Vec2{100, 1400});
    // Icon 11 waits 0.59 s, so at 0.3 s it has not left yet; its flight has to end at the
    // counter's new place.
    auto* last = feedback->pooledIcons[11].get();
    UntilLanded(last);
    EXPECT_NEAR(last->transform().position().x, 100, 0.01);
    EXPECT_NEAR(last->transform().position().y, 1400, 0.01);
}

TEST_F(TrophyFeedbackTest, TheAuthoredCornerWinsOverTheCallersDestination) {
    auto* corner = Place("Corner", canvas, {50, 50});
    // The counter is still passed as the destination below, so landing at (50, 50) proves which of
    // the two wins.
    feedback->targetCorner = corner;
    feedback->trophyCount = 1;
    feedback->PlayFeedback(5, counter, host);
    auto* icon = feedback->pooledIcons[0].get();
    UntilLanded(icon);
    EXPECT_NEAR(icon->transform().position().x, 50, 0.01);
    EXPECT_NEAR(icon->transform().position().y, 50, 0.01);
}

TEST_F(TrophyFeedbackTest, WithoutADestinationIconsBulgeTowardPlusXAndComeBack) {
    feedback->trophyCount = 1;
    // Without a destination, start and end are the same point and the direction between them has
    // no length. Dividing by that length would give no usable side, so +x stands in for it.
    feedback->PlayFeedback(5, nullptr, host);
    auto* icon = feedback->pooledIcons[0].get();
    while (!icon->gameObject().activeSelf()) Step();
    float furthest = 0;
    while (icon->gameObject().activeSelf()) {
        furthest = std::max(furthest, icon->transform().position().x - 500);
        EXPECT_NEAR(icon->transform().position().y, 800, 0.01);
        Step();
    }
    // With equal ends the offset is 2u(1 - u) times the arc, largest at u = 0.5, where it is half
    // the arc.
    EXPECT_NEAR(furthest, 40.0f, 0.5) << "half of the arc";
    EXPECT_NEAR(icon->transform().position().x, 500, 0.01);
}

TEST_F(TrophyFeedbackTest, TheTextPopsHoldsAndThePanelFadesAwayAtTheEnd) {
    feedback->PlayFeedback(7, counter, host);
    // The panel is fully visible at once, with no fade-in.
    EXPECT_EQ(group->alpha, 1.0f);
    Run(0.15);
    // The text grows to 1.25 over the first 70% of 0.22 s, that is 0.154 s. At 0.15 s it is just
    // short of the peak, at about 1.22.
    EXPECT_NEAR(text->transform().localScale().x, 1.25f * (0.15f / 0.22f) / 0.7f, 0.02);
    Run(0.1);
    EXPECT_FLOAT_EQ(text->transform().localScale().x, 1.0f);
    // The last icon lands at about 1.14 s; the panel holds 0.45 s, then fades in 0.25 s.
    Run(1.3);
    // 1.55 s have passed, and the hold lasts until about 1.14 + 0.45 = 1.59 s.
    EXPECT_EQ(group->alpha, 1.0f);
    EXPECT_TRUE(panel->gameObject().activeSelf());
    // Now at 1.70 s, inside the fade that runs from about 1.59 s to 1.84 s.
    Run(0.15);
    EXPECT_GT(group->alpha, 0.0f);
    EXPECT_LT(group->alpha, 1.0f);
    Run(0.25);
    EXPECT_EQ(group->alpha, 0.0f);
    EXPECT_FALSE(panel->gameObject().activeSelf());
    EXPECT_FALSE(text->gameObject().activeSelf());
    EXPECT_FALSE(feedback->activeRoutine.IsRunning());
}

TEST_F(TrophyFeedbackTest, ASecondCallReplacesTheRunningSequence) {
    feedback->PlayFeedback(5, counter, host);
    Run(0.4);
    // Makes sure flights are under way, or the second call would have nothing to replace.
    ASSERT_GT(FlyingIcons(), 0);
    feedback->PlayFeedback(9, counter, host);
    EXPECT_EQ(text->text(), "+9");
    EXPECT_EQ(FlyingIcons(), 0) << "the icons start over hidden at the spawn";
    // Shorter than the first delay of 0.15 s, so an icon active now could only belong to the first
    // sequence.
    Run(0.1);
    EXPECT_EQ(FlyingIcons(), 0) << "no flight of the first sequence goes on";
    Run(3.0);
    EXPECT_FALSE(panel->gameObject().activeSelf());
}

TEST_F(TrophyFeedbackTest, WithoutATemplateOnlyThePooledIconsFly) {
    // Leaves four icons, fewer than the twelve wanted. With the template cleared as well, the pool
    // cannot be topped up, and the sequence has to make do with them.
    feedback->pooledIcons.resize(4);
    feedback->trophyIconTemplate.clear();
    feedback->PlayFeedback(5, counter, host);
    int launched = 0;
    std::vector<bool> seen(4, false);
    for (int frame = 0; frame < 120; ++frame) {
        Step();
        for (std::size_t i = 0; i < 4; ++i)
            seen[i] = seen[i] || feedback->pooledIcons[i]->gameObject().activeSelf();
    }
    for (bool s : seen) launched += s;
    EXPECT_EQ(launched, 4);
}

TEST_F(TrophyFeedbackTest, PlaysTheWinSound) {
    auto* sfxObject = engine::GameObject::Create("Sfx");
    // Kept inactive until the clip list is filled, so the manager wakes with "Win" already in
    // place.
    sfxObject->SetActive(false);
    auto* sfx = sfxObject->AddComponent<presentation::AudioSfxManager>();
    sfx->audioclip_common_list.push_back({"Win", audio::AudioClip::Create("win", 1.0f)});
    sfxObject->SetActive(true);
    // The animation is not handed the manager; it has to find it by itself.
    feedback->PlayFeedback(5, counter, host);
    bool playing = false;
    // Entries may be null, so each is tested before it is asked whether it plays.
    for (auto& source : sfx->audio_sources) playing = playing || (source && source->isPlaying());
    EXPECT_TRUE(playing);
}

}  // namespace
}  // namespace zoo::frontend
