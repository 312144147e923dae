/*
 * Plays the match overlay's start and end sequences frame by frame and checks when each visible
 * step happens. A timeline test sets `started` and calls Record, which takes a Sample before each
 * frame and then moves the times so that zero lies at the sequence's start. FirstTime picks out
 * the moment a step first shows, and ExpectAt allows it a few frames of lateness. The remaining
 * tests call the overlay, its side lookup or the end-game entry point directly, let enough time
 * pass and look at the state that results. The EndGameHooks callbacks are shared by the whole
 * process, so a test that sets them also empties them again.
 */
#include <cmath>

#include "audio/audio_source.h"
#include "match/game_manager.h"
#include "match_view_fixture.h"
#include "presentation/audio_bgm_manager.h"
#include "presentation/audio_sfx_manager.h"
#include "presentation/end_game_ui.h"
#include "presentation/loading_screen.h"
#include "presentation/match_overlay_ui.h"
#include "ui/canvas_group.h"
#include "ui/text.h"

namespace zoo::presentation::testing {
namespace {

/// One frame of what the overlay shows.
struct Sample {
    // Seconds since Record began while sampling, then shifted by Record to count from the
    // sequence's start.
    double t;
    float overlayAlpha;
    bool countdownShown;
    std::string countdown;
    float opponentBannerY;
    float cameraSize;
    float cameraY;
    // Read from the first HUD group alone, which stands for the others here; the fade test further
    // down checks each group.
    float hudAlpha;
    bool loadingShown;
    // Empty while the outcome text is absent or inactive, so text set on a hidden object does not
    // count as shown.
    std::string localOutcome;
    bool started;
};

// Adds recording over time to the match fixture. A test assigns `started` before it calls Record;
// without it no sample counts as started and the times stay unshifted.
class SequenceTest : public MatchViewTest {
  protected:
    MatchOverlayUI* overlay() const { return MatchOverlayUI::Instance(); }

    // Reads the widgets and the camera without changing them, so sampling cannot disturb the
    // sequence. The overlay, its banner and countdown text, the main camera and at least one HUD
    // group must exist; the loading screen and the outcome text may be missing.
    Sample Take(double t) const {
        MatchOverlayUI* o = overlay();
        Sample s{};
        s.t = t;
        s.overlayAlpha = o->canvasGroup->alpha;
        // Asks the whole hierarchy, so a countdown under a hidden parent counts as hidden too.
        s.countdownShown = o->countdownText->gameObject().activeInHierarchy();
        s.countdown = o->countdownText->text();
        s.opponentBannerY = o->opponentPlayerBanner->anchoredPosition().y;
        s.cameraSize = gfx::Camera::main()->orthographicSize;
        s.cameraY = gfx::Camera::main()->transform().position().y;
        s.hudAlpha = o->gameplayHUDs.front()->alpha;
        LoadingScreen* loading = LoadingScreen::instance();
        // The loading screen fades, so it counts as shown above half opacity; the flag flips in
        // the middle of a fade, not at its end.
        s.loadingShown =
            loading != nullptr && loading->GetComponent<ui::CanvasGroup>()->alpha > 0.5f;
        s.localOutcome = o->localOutcomeText && o->localOutcomeText->gameObject().activeSelf()
                             ? o->localOutcomeText->text()
                             : "";
        // An empty std::function throws when called, so it is tested first.
        s.started = started && started();
        return s;
    }
    /// Frames for `seconds`, sampling before each. t is the time of the frame in which the
    /// sequence started (the frame before the first sample that sees `started`).
    std::vector<Sample> Record(double seconds) {
        std::vector<Sample> out;
        // Adding a half rounds to the nearest whole frame; plain truncation could lose one when
        // the division lands just under an integer.
        const int frames = static_cast<int>(seconds / kFrame + 0.5);
        for (int i = 0; i < frames; ++i) {
            // Sample i shows the state after i frames of this recording. The state after the last
            // frame is not sampled, so a recording has to run past the last step it should catch.
            out.push_back(Take(i * kFrame));
            Frame();
        }
        double start = 0.0;
        for (const Sample& x : out) {
            if (!x.started) continue;
            // The frame before the first started sample did the starting. If sample 5 is the first
            // started one, start is 4 frames: sample 4 moves to t = 0 and sample 5 to one frame.
            // With no started sample, start stays 0.
            start = x.t - kFrame;
            break;
        }
        for (Sample& x : out) x.t -= start;
        return out;
    }
    /// Whether the recorded sequence has started, seen from outside.
    std::function<bool()> started;
    /// The time of the first sample that meets the condition; -1 when none does.
    static double FirstTime(const std::vector<Sample>& samples,
                            const std::function<bool(const Sample&)>& when) {
        for (const Sample& s : samples)
            if (when(s)) return s.t;
        // Lies below the lower bound of ExpectAt for the times expected here, so a step that never
        // happened fails there rather than passing as early.
        return -1;
    }
};

/// Each wait of a sequence may end up to one frame late, so the n-th step may be n frames late.
void ExpectAt(double actual, double expected, int step, const char* what) {
    // Early is wrong beyond rounding error, while late is allowed by step + 1 frames. "Ready..."
    // at 2.5 with step 3 may show from 2.5 s up to 2.5 s plus four frames.
    EXPECT_GE(actual, expected - 1e-6) << what;
    EXPECT_LE(actual, expected + (step + 1) * MatchViewTest::kFrame + 1e-6) << what;
}

TEST_F(SequenceTest, TheStartSequenceFollowsItsTimeline) {
    // The client joins alone; the countdown starts with the both-joined call, recorded from
    // the frame before it.
    ConnectAlone();
    JoinOpponent();
    const float size = overlay()->GetOriginalCameraOrthoSize();
    // The resting place of the opponent's banner outside the view. Sliding in lowers y, so the
    // first sample clearly below this value marks the start of the slide.
    const float parkedY = overlay()->originalOpponentPos.y + MatchOverlayUI::kBannerOffset;
    // The overlay turning opaque marks the start. It clears again later, which does no harm
    // because Record uses only the first started sample.
    started = [this] { return overlay()->canvasGroup->alpha == 1.0f; };
    std::vector<Sample> s = Record(8.0);
    // What came before the start (the sample at t = 0 is taken before the starting frame).
    std::erase_if(s, [](const Sample& x) { return !x.started && x.t < kFrame / 2; });
    // front(), back() and the fixed index below need samples, so the test stops here if there are
    // none.
    ASSERT_FALSE(s.empty());

    // After the trim the front sample is the first one with an opaque overlay: the countdown
    // object is already active but has no text yet.
    EXPECT_TRUE(s.front().countdownShown);
    EXPECT_EQ(s.front().countdown, "");
    EXPECT_TRUE(s.front().loadingShown);  // until both players are in
    // Twenty frames after the front sample, time enough for the loading screen to drop under half
    // opacity.
    EXPECT_FALSE(s[20].loadingShown);     // faded with the start
    EXPECT_NEAR(s.front().cameraSize, size + 0.5f, 0.01f);
    ExpectAt(FirstTime(s, [&](const Sample& x) { return x.opponentBannerY < parkedY - 0.01f; }),
             1.0, 1, "banners slide in");
    ExpectAt(FirstTime(s, [](const Sample& x) { return x.countdown == "Ready..."; }), 2.5, 3,
             "Ready...");
    ExpectAt(FirstTime(s, [](const Sample& x) { return x.countdown == "Start!"; }), 5.5, 4,
             "Start!");
    ExpectAt(FirstTime(s, [](const Sample& x) { return x.overlayAlpha == 0.0f; }), 6.5, 5,
             "overlay clears");
    ExpectAt(FirstTime(s, [](const Sample& x) { return !x.countdownShown; }), 7.0, 7,
             "countdown hidden");
    // The zoom settles at the authored size over 6.5 s; the banners end parked again.
    EXPECT_NEAR(s.back().cameraSize, size, 0.01f);
    EXPECT_NEAR(s.back().opponentBannerY, parkedY, 0.01f);
    // An overlay that kept blocking raycasts would swallow the player's input during the match,
    // even when invisible.
    EXPECT_FALSE(overlay()->canvasGroup->blocksRaycasts);
}

TEST_F(SequenceTest, TheActionMusicStillPlaysHalfAMinuteIntoTheMatch) {
    // The music players as the client sets them up, with the shipped clips.
    AudioBgmManager* music = AudioBgmManager::m_instance.get();
    ASSERT_NE(music, nullptr);
    ASSERT_FALSE(music->action_audio.empty());
    // The test means something only if the clip is shorter than the wait: still hearing it after
    // 30 s then shows that it repeats.
    ASSERT_LT(music->action_audio.front()->length(), 30.0f) << "the clip alone would last";
    Connect();
    Seconds(30.0);
    ASSERT_EQ(music->audio_type_current, AUDIO_BGM_TYPE::ACTION);
    // The manager holds several sources and an index to the current one, so the check follows the
    // index instead of assuming a fixed source.
    audio::AudioSource* heard = music->audio_source[music->audio_source_current].get();
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->clip, music->action_audio.front());
    EXPECT_TRUE(heard->isPlaying());
    // Full volume shows that no fade is still running or has left the music quiet.
    EXPECT_FLOAT_EQ(heard->volume(), 1.0f);
}

TEST_F(SequenceTest, TheEndSequenceFollowsItsTimelineAndRemembersAVictory) {
    Connect();
    Seconds(7.5);  // past the start sequence
    std::vector<int32_t> recorded;
    int cleared = 0;
    // Both hooks capture locals by reference, so they must not outlive this test body. They are
    // emptied right after the recording, before any assertion.
    EndGameHooks::recordPendingVictory = [&](int32_t gain) { recorded.push_back(gain); };
    EndGameHooks::clearPendingVictory = [&] { ++cleared; };
    match::GameManager* rules = RulesOf(room);
    rules->RpcDeclareWinner(0, 25, 15);
    // The victory hook doubles as the start signal, so t = 0 is the sample before the frame in
    // which the victory was recorded.
    started = [&] { return !recorded.empty(); };
    const std::vector<Sample> s = Record(8.5);
    EndGameHooks::recordPendingVictory = nullptr;
    EndGameHooks::clearPendingVictory = nullptr;

    // Exactly one call with the winner's gain: the local player is on team 0, which won, so 25 is
    // passed on and not the loser's 15.
    EXPECT_EQ(recorded, std::vector<int32_t>{25});
    EXPECT_EQ(cleared, 0);
    ExpectAt(FirstTime(s, [](const Sample& x) { return x.hudAlpha == 0.0f; }), 0.5, 0, "HUD faded");
    ExpectAt(FirstTime(s, [](const Sample& x) { return x.overlayAlpha == 1.0f; }), 2.0, 2,
             "overlay shown");
    ExpectAt(FirstTime(s, [](const Sample& x) { return x.localOutcome == "VICTORY"; }), 3.15, 5,
             "results");
    const char* lines[] = {"Returning to main menu in 5s...", "Returning to main menu in 4s...",
                           "Returning to main menu in 3s...", "Returning to main menu in 2s...",
                           "Returning to main menu in 1s..."};
    // The lines follow one second apart, each with one more frame of tolerance: n = 0 is due at
    // 3.15 s with step 6, n = 4 at 7.15 s with step 10. The 8.5 s recording leaves room after the
    // last.
    for (int n = 0; n < 5; ++n) {
        const std::string line = lines[n];
        ExpectAt(FirstTime(s, [&](const Sample& x) { return x.countdown == line; }), 3.15 + n,
                 6 + n, lines[n]);
    }
    const double one = FirstTime(
        s, [](const Sample& x) { return x.countdown == "Returning to main menu in 1s..."; });
    const double loading = FirstTime(s, [](const Sample& x) { return x.loadingShown; });
    // The loading screen may come up only once the last countdown line is showing, and must pass
    // half opacity within 0.2 s of it.
    EXPECT_GE(loading, one);
    EXPECT_LE(loading, one + 0.2);
    EXPECT_EQ(LoadingScreen::instance()->loadingText->text(), "Returning to lobby...");
    // The pan went toward the opponent, who lost: up for the local player of team 0.
    EXPECT_NEAR(s.back().cameraY, 2.5f, 0.01f);
    // The end zoom closes in to this size, the same one the pan test passes to ZoomCamera.
    EXPECT_NEAR(s.back().cameraSize, 4.2f, 0.01f);
    EXPECT_NEAR(overlay()->localPlayerBanner->sizeDelta().y, 160.0f, 0.01f);
}

/// The result table: the winner against the local team, both teams' views.
struct ResultCase {
    const char* name;
    int localTeam;
    // A value that is neither 0 nor 1 means no winner; the cases try both -1 and 7.
    int32_t winnerTeam;
    const char* localOutcome;
    const char* localTrophies;
    const char* opponentOutcome;
    const char* opponentTrophies;
    gfx::Color localColor;
    const char* sound;  // nullptr: none
};

void PrintTo(const ResultCase& c, std::ostream* os) {
    *os << c.name;
}

class ResultTableTest : public SequenceTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultTableTest, ShowsTheOutcomeTheTrophiesAndTheSound) {
    const ResultCase& c = GetParam();
    Connect(c.localTeam);
    // Shows the results directly, without the end sequence, so only the table itself is tested.
    // For local team 1 and winner 0, the local side reads DEFEAT and -15, the opponent VICTORY and
    // +25.
    overlay()->ShowResults(c.winnerTeam, 25, 15);
    Seconds(0.3);
    EXPECT_EQ(overlay()->localOutcomeText->text(), c.localOutcome);
    EXPECT_EQ(overlay()->localTrophyText->text(), c.localTrophies);
    EXPECT_EQ(overlay()->opponentOutcomeText->text(), c.opponentOutcome);
    EXPECT_EQ(overlay()->opponentTrophyText->text(), c.opponentTrophies);
    EXPECT_EQ(overlay()->localOutcomeText->color, c.localColor);
    EXPECT_TRUE(overlay()->localOutcomeText->gameObject().activeSelf());
    // Popped to full size.
    EXPECT_FLOAT_EQ(overlay()->opponentTrophyText->transform().localScale().x, 1.0f);
    // Collects the clips of all sources still playing, so an extra sound fails the test as surely
    // as a missing one.
    std::vector<std::string> playing;
    for (auto& source : AudioSfxManager::m_instance->audio_sources)
        if (source && source->isPlaying() && source->clip) playing.push_back(source->clip->name());
    if (c.sound == nullptr) {
        EXPECT_TRUE(playing.empty());
    } else {
        // Stops the test before the index below when nothing is playing.
        ASSERT_EQ(playing.size(), 1u);
        EXPECT_EQ(playing[0], c.sound);
    }
}

constexpr gfx::Color kGold{1.0f, 0.85f, 0.0f, 1.0f};
constexpr gfx::Color kRed{1.0f, 0.2f, 0.2f, 1.0f};
constexpr gfx::Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultTableTest,
    ::testing::Values(ResultCase{"TeamZeroWins", 0, 0, "VICTORY", "+25 Trophies", "DEFEAT",
                                 "-15 Trophies", kGold, "Win"},
                      ResultCase{"TeamZeroLoses", 0, 1, "DEFEAT", "-15 Trophies", "VICTORY",
                                 "+25 Trophies", kRed, "Lose"},
                      ResultCase{"TeamOneWins", 1, 1, "VICTORY", "+25 Trophies", "DEFEAT",
                                 "-15 Trophies", kGold, "Win"},
                      ResultCase{"TeamOneLoses", 1, 0, "DEFEAT", "-15 Trophies", "VICTORY",
                                 "+25 Trophies", kRed, "Lose"},
                      ResultCase{"Draw", 0, -1, "DRAW", "+0 Trophies", "DRAW", "+0 Trophies",
                                 kWhite, nullptr},
                      ResultCase{"NeitherTeam", 1, 7, "DRAW", "+0 Trophies", "DRAW", "+0 Trophies",
                                 kWhite, nullptr}),
    [](const ::testing::TestParamInfo<ResultCase>& p) { return std::string(p.param.name); });

/// Where the end pan puts the camera: toward the loser's half as the viewer sees it.
struct PanCase {
    const char* name;
    int localTeam;
    // -1 stands for a draw, which brings the camera to y = 0 for either viewer.
    int32_t loserTeam;
    float y;
};

void PrintTo(const PanCase& c, std::ostream* os) {
    *os << c.name;
}

class CameraPanTest : public SequenceTest, public ::testing::WithParamInterface<PanCase> {};

// The same loser gives opposite directions for the two viewers: with team 0 losing, its own player
// sees the camera go down to -2.5, while the team 1 player sees it go up to 2.5.
TEST_P(CameraPanTest, MovesTowardTheLosersHalfAsSeen) {
    const PanCase& c = GetParam();
    Connect(c.localTeam);
    // The start sequence zooms the same camera for 6.5 s, so it must be over before the pan is
    // measured.
    Seconds(7.5);
    const float z = gfx::Camera::main()->transform().position().z;
    overlay()->ZoomCamera(c.loserTeam, 4.2f, 2.0f);
    Seconds(1.0);
    const Vec3 half = gfx::Camera::main()->transform().position();
    // Together with the first second this is 2.1 s, just past the 2 s pan, so the camera has come
    // to rest.
    Seconds(1.1);
    const Vec3 end = gfx::Camera::main()->transform().position();
    EXPECT_NEAR(end.x, 0.0f, 1e-4f);
    EXPECT_NEAR(end.y, c.y, 1e-4f);
    EXPECT_FLOAT_EQ(end.z, z);
    EXPECT_NEAR(gfx::Camera::main()->orthographicSize, 4.2f, 1e-4f);
    // Eased: halfway in time is about halfway in place.
    const float start = kCameraPosition.y;
    EXPECT_NEAR(half.y, start + 0.5f * (c.y - start), 0.08f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraPanTest,
    ::testing::Values(PanCase{"TeamZeroLost", 0, 0, -2.5f}, PanCase{"TeamZeroWon", 0, 1, 2.5f},
                      PanCase{"TeamOneLost", 1, 1, -2.5f}, PanCase{"TeamOneWon", 1, 0, 2.5f},
                      PanCase{"Draw", 0, -1, 0.0f}, PanCase{"DrawTeamOne", 1, -1, 0.0f}),
    [](const ::testing::TestParamInfo<PanCase>& p) { return std::string(p.param.name); });

TEST_F(SequenceTest, TheHudFadesOutWithoutTheEndPanelAndComesBackCatchingHits) {
    Connect();
    MatchOverlayUI* o = overlay();
    std::vector<std::string> names;
    for (auto& group : o->gameplayHUDs) names.push_back(group->gameObject().name());
    // The order matters as well: the first group is the one Take reads for hudAlpha.
    EXPECT_EQ(names, (std::vector<std::string>{"TopHUD", "MergeGrid", "Tools", "DragLayer"}));
    o->FadeHUDs(0.0f, 0.5f);
    Seconds(0.6);
    for (auto& group : o->gameplayHUDs) {
        EXPECT_FLOAT_EQ(group->alpha, 0.0f);
        EXPECT_FALSE(group->blocksRaycasts);
    }
    // A duration of zero has to take full effect within the single frame that follows.
    o->FadeHUDs(1.0f, 0.0f);
    Frame();
    for (auto& group : o->gameplayHUDs) {
        EXPECT_FLOAT_EQ(group->alpha, 1.0f);
        EXPECT_TRUE(group->blocksRaycasts);
    }
}

TEST_F(SequenceTest, TheLocalSideIsFoundByPlayerIdBeforeTheTeamZeroFallback) {
    // Team 1 is needed here: on team 0 the lookup by id and the fallback would find the same
    // player, and the test could not tell them apart.
    Connect(1);
    // As on the frames before the state binds: the controller knows its id, not its state.
    match::PlayerController::Instance()->clientAPI.Reset();
    const MatchSides sides = overlay()->FindSides();
    ASSERT_NE(sides.local, nullptr);
    EXPECT_EQ(sides.local->playerUuid.get(), "alice");
    EXPECT_EQ(sides.local->team.get(), 1);
    EXPECT_TRUE(sides.localKnown);
    ASSERT_NE(sides.opponent, nullptr);
    EXPECT_EQ(sides.opponent->playerUuid.get(), "bob");
}

TEST_F(SequenceTest, WithoutAKnownLocalSideTheResultIsNeutralAndNothingIsRemembered) {
    // Connected, but the opponent never joins: no state exists on the client.
    ConnectAlone();
    int recorded = 0, cleared = 0;
    EndGameHooks::recordPendingVictory = [&](int32_t) { ++recorded; };
    EndGameHooks::clearPendingVictory = [&] { ++cleared; };
    // Team 0 is declared the winner, yet with no player state there is no side to credit: the
    // outcome is a draw, the pending victory is cleared once and nothing is recorded.
    EndGameUI::Show(0, 25, 15);
    // Long enough for the results, which the end sequence shows a little after 3 s.
    Seconds(4.0);
    EndGameHooks::recordPendingVictory = nullptr;
    EndGameHooks::clearPendingVictory = nullptr;
    EXPECT_EQ(recorded, 0);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(overlay()->localOutcomeText->text(), "DRAW");
    EXPECT_EQ(overlay()->opponentOutcomeText->text(), "DRAW");
    EXPECT_NEAR(gfx::Camera::main()->transform().position().y, 0.0f, 1e-4f);
}

TEST(MatchOverlayAlone, WithoutACameraItRemembersTheDefaultFraming) {
    // A bare engine on a manual clock with no match fixture, hence no camera, banners or texts. It
    // is declared first so that it outlives the use of the object made below.
    engine::Engine engine(std::make_shared<engine::ManualClock>());
    auto* go = engine::GameObject::Create("Overlay");
    auto* o = go->AddComponent<MatchOverlayUI>();
    EXPECT_EQ(o->originalCameraPosition, (Vec3{0.0f, -1.51f, -10.0f}));
    EXPECT_FLOAT_EQ(o->originalCameraOrthoSize, 5.0f);
    EXPECT_FLOAT_EQ(o->GetOriginalCameraOrthoSize(), 5.0f);
    // Every reference is optional: the steps run and change nothing.
    o->SetOverlay(true);
    o->RestoreOriginalBanners();
    o->ShowResults(0, 25, 15);
    o->SlideInBanners(0.0f, false);
    engine.Step(0.02);
}

}  // namespace
}  // namespace zoo::presentation::testing
