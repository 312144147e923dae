#include <algorithm>
#include <deque>
#include <string>

#include "match/catalog_ids.h"
#include "match/game_manager.h"
#include "match_view_fixture.h"
#include "presentation/lives_display.h"
#include "presentation/match_timer_display.h"
#include "presentation/next_animal_display.h"
#include "presentation/ping_display_ui.h"
#include "presentation/profile_picture_database.h"
#include "presentation/profile_picture_display.h"
#include "ui/image.h"
#include "ui/text.h"

namespace zoo::presentation::testing {
namespace {

namespace ids = match::ids;

TEST(HudFormats, TheClockShowsWholeMinutesAndSeconds) {
    // Fractions are cut off and not rounded: 59.9 stays at 00:59 and 3599.99 at 59:59, so the
    // clock never shows a second that has not been reached.
    const struct {
        float seconds;
        const char* text;
    } cases[] = {{180.0f, "03:00"}, {59.9f, "00:59"}, {9.5f, "00:09"},
                 {0.0f, "00:00"},   {61.0f, "01:01"}, {3599.99f, "59:59"}};
    for (const auto& c : cases)
        EXPECT_EQ(MatchTimerDisplay::Format(c.seconds), c.text) << c.seconds;
}

TEST(HudFormats, TheNextAnimalBarFillsOverTheInterval) {
    // The fill is 1 - timeLeft / 1.8, held between 0 and 1. For 0.45 that is 1 - 0.25 = 0.75; -0.5
    // would give about 1.28 and is cut to 1, and 2.5 would fall below zero and is raised to 0.
    const struct {
        float timeLeft, fill;
    } cases[] = {{1.8f, 0.0f},  {0.9f, 0.5f}, {0.0f, 1.0f},
                 {-0.5f, 1.0f}, {2.5f, 0.0f}, {0.45f, 0.75f}};
    for (const auto& c : cases)
        EXPECT_NEAR(NextAnimalDisplay::FillFor(c.timeLeft), c.fill, 1e-6f) << c.timeLeft;
}

TEST(HudFormats, PingRoundsTheSinglePrecisionMillisecondsHalvesToEven) {
    // Seconds go in and whole milliseconds come out. The first four cases land on a half once held
    // in single precision and go to the even neighbour: 42.5 gives 42 while 43.5 gives 44, and
    // 100.5 gives 100 while 101.5 gives 102.
    const struct {
        double rtt;
        int32_t ms;
    } cases[] = {{0.0425, 42}, {0.0435, 44}, {0.1005, 100}, {0.1015, 102}, {0.0, 0}, {0.25, 250}};
    for (const auto& c : cases) EXPECT_EQ(PingDisplayUI::RoundedMilliseconds(c.rtt), c.ms) << c.rtt;
}

class HudTest : public MatchViewTest {
  protected:
    // Searches the client's scene only, so objects in the server's room are not picked up, and
    // includes inactive ones.
    template <class T>
    T* Find() const {
        return clientScene->FindObjectOfType<T>(true);
    }

    /// What the server's value showed over its last frames: a client shows one of them, each
    /// reaching it within a send interval and the frames the in-memory link takes.
    template <class T>
    class RecentlyShown {
      public:
        explicit RecentlyShown(size_t frames) : frames_(frames) {}
        void Add(T value) {
            values_.push_back(std::move(value));
            if (values_.size() > frames_) values_.pop_front();
        }
        bool Holds(const T& shown) const {
            return std::find(values_.begin(), values_.end(), shown) != values_.end();
        }
        /// For a bar: within the fills of those frames.
        bool Holds(float shown, float tolerance) const {
            auto [low, high] = std::minmax_element(values_.begin(), values_.end());
            return shown >= *low - tolerance && shown <= *high + tolerance;
        }

      private:
        size_t frames_;
        std::deque<T> values_;
    };
    /// One send interval (0.05 s) at 1/60 s frames, and the frames around it.
    static constexpr size_t kLag = 3 + 3;
};

TEST_F(HudTest, TheClockFollowsTheRulesAndShowsOvertimeInRed) {
    Connect();
    match::GameManager* rules = RulesOf(room);
    // 125.4 s is 2 minutes and 5.4 s; the extra 0.4 s lets the clock run on during the frames
    // without changing the second shown.
    rules->matchTimer = 125.4f;
    Frames(6);
    ui::Text* text = Find<MatchTimerDisplay>()->timerText.get();
    EXPECT_EQ(text->text(), "02:05");
    EXPECT_EQ(text->color, (gfx::Color{0, 0, 0, 1}));
    // Overtime takes the place of the time, whatever matchTimer still holds.
    rules->isOvertime = true;
    Frames(6);
    EXPECT_EQ(text->text(), "OVERTIME");
    EXPECT_EQ(text->color, (gfx::Color{1, 0, 0, 1}));
}

TEST_F(HudTest, TheRunningClockShowsTheServersSecondAndTravelsOnceASecond) {
    Connect();
    const match::GameManager* rules = RulesOf(room);
    const auto* onClient = clientScene->FindObjectOfType<match::GameManager>(true);
    ASSERT_NE(onClient, nullptr);
    ui::Text* text = Find<MatchTimerDisplay>()->timerText.get();
    RecentlyShown<std::string> server(kLag);
    int arrivals = 0;
    float held = onClient->matchTimer.get();
    // Past the activation, ten seconds of the running clock.
    for (int i = 0; i < static_cast<int>(16.0 / kFrame); ++i) {
        Frame();
        server.Add(MatchTimerDisplay::Format(rules->matchTimer.get()));
        EXPECT_TRUE(server.Holds(text->text())) << text->text() << " at frame " << i;
        if (onClient->matchTimer.get() != held) ++arrivals;
        held = onClient->matchTimer.get();
    }
    EXPECT_LT(rules->matchTimer.get(), 170.0f);
    // Once per whole second, not at every send.
    EXPECT_LE(arrivals, 11);
    EXPECT_GE(arrivals, 9);
}

TEST_F(HudTest, LivesShowTheStatesOnceTheyBindAndFollowEveryChange) {
    Connect();
    auto* lives = Find<LivesDisplay>();
    // The states arrive with their lives in their full state, which raises no change event.
    EXPECT_EQ(lives->localPlayerText->text(), "100");
    EXPECT_EQ(lives->enemyPlayerText->text(), "100");
    // Two different values, so a display with its sides swapped would fail.
    ServerState("bob")->lives = 91;
    ServerState("alice")->lives = 87;
    ASSERT_TRUE(Until([&] { return lives->enemyPlayerText->text() == "91"; }));
    ASSERT_TRUE(Until([&] { return lives->localPlayerText->text() == "87"; }));
}

TEST_F(HudTest, TheNextAnimalShowsAPreviewThatCannotBeDragged) {
    Connect();
    auto* next = Find<NextAnimalDisplay>();
    ServerState("alice")->nextAnimalId = ids::kCow;
    ASSERT_TRUE(Until([&] { return next->currentPreviewId == ids::kCow; }));
    // Before the match runs the countdown stands at 0: a full bar.
    EXPECT_NEAR(next->fillBar->fillAmount(), 1.0f, 1e-6f);
    EXPECT_EQ(next->fillBar->type, ui::Image::Type::Filled);
    ASSERT_TRUE(next->currentPreviewGo);
    EXPECT_EQ(next->currentPreviewGo->transform().parent(), next->previewContainer.get());
    auto* item = next->currentPreviewGo->GetComponentInChildren<AnimalItem>(true);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->manager);  // a preview is no grid widget: a drag of it is refused
    ServerState("alice")->nextAnimalId = 0;
    ASSERT_TRUE(Until([&] { return next->currentPreviewId == 0; }));
    Frame();
    EXPECT_FALSE(next->currentPreviewGo);
}

TEST_F(HudTest, TheNextAnimalBarShowsTheServersCountdownThroughRestartsHoldsAndTheEnd) {
    Connect();
    auto* bar = Find<NextAnimalDisplay>()->fillBar.get();
    match::PlayerAPI* alice = ServerState("alice");
    RecentlyShown<float> server(kLag);
    float last = 1.0f;
    auto follow = [&](double seconds, const char* phase) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            Frame();
            const float fill = NextAnimalDisplay::FillFor(alice->nextAnimalTimeLeft());
            // A restart comes the moment the countdown runs out: a client may show that end.
            if (fill < last) server.Add(1.0f);
            server.Add(fill);
            last = fill;
            EXPECT_TRUE(server.Holds(bar->fillAmount(), 1e-3f))
                << phase << ": " << bar->fillAmount() << " at frame " << i;
        }
    };
    // The activation, then free animals every 1.8 s into an empty inventory.
    follow(5.5 + 4.0, "running");
    // A full inventory holds the bar at full; a freed slot starts it again.
    for (int32_t slot = 0; slot < match::PlayerAPI::kSlotCount; ++slot)
        alice->GiveAnimal(slot, match::Animal(ids::kCapybara));
    follow(2.5, "full");
    alice->GiveAnimal(3, std::nullopt);
    follow(1.0, "freed");
    // The result stops the countdown where it stands.
    ServerState(opponentId)->lives = 0;
    follow(2.0, "ended");
    EXPECT_FALSE(Rules()->GetIsMatchActive());
}

TEST_F(HudTest, PingShowsDashesWhileDisconnectedAndTheWarningAboveTheThreshold) {
    Connect();
    auto* ping = Find<PingDisplayUI>();
    ping->highPingThreshold = -1;  // any round trip is above it
    // A little more than the half-second refresh period, so the new threshold has been applied by
    // the time it is checked.
    Seconds(0.6);
    EXPECT_NE(ping->pingText->text(), "-- ms");
    EXPECT_TRUE(ping->highPingWarningObject->activeSelf());
    ping->highPingThreshold = 100000;
    Seconds(0.6);
    EXPECT_FALSE(ping->highPingWarningObject->activeSelf());
    // Back below any round trip, so that at the end only the disconnect can explain the hidden
    // warning.
    ping->highPingThreshold = -1;
    client.Disconnect();
    // Refreshed on the next half second of unscaled time only.
    ping->timer = 0.0f;
    // Ten frames stay short of the half second, so the last figure is still shown although the
    // client has gone; the 0.5 s that follows reaches the refresh.
    Frames(10);
    EXPECT_NE(ping->pingText->text(), "-- ms");
    Seconds(0.5);
    EXPECT_EQ(ping->pingText->text(), "-- ms");
    EXPECT_FALSE(ping->highPingWarningObject->activeSelf());
}

TEST_F(HudTest, ProfilePicturesFollowTheirPlayers) {
    Connect();
    ProfilePictureDatabase* db = ProfilePictureDatabase::Instance();
    ASSERT_NE(db, nullptr);
    // The authored registry: each id its own picture.
    ASSERT_NE(db->GetSprite(3), nullptr);
    // Were the two pictures the same, the waits below could not tell the players apart.
    ASSERT_NE(db->GetSprite(3), db->GetSprite(7));
    ServerState("bob")->profilePicId = 3;
    ServerState("alice")->profilePicId = 7;
    ProfilePictureDisplay *local = nullptr, *opponent = nullptr;
    // Only displays directly under TopHUD or MergeGrid count; the rest are skipped. Should a side
    // match more than once, the last one found is used.
    for (auto* d : clientScene->FindObjectsOfType<ProfilePictureDisplay>(true)) {
        if (d->gameObject().transform().parent()->gameObject().name() != "TopHUD" &&
            d->gameObject().transform().parent()->gameObject().name() != "MergeGrid")
            continue;
        (d->targetPlayer == ProfilePictureDisplay::TargetPlayer::Opponent ? opponent : local) = d;
    }
    ASSERT_TRUE(local && opponent);
    ASSERT_TRUE(Until([&] { return opponent->imageComponent->sprite() == db->GetSprite(3); }));
    ASSERT_TRUE(Until([&] { return local->imageComponent->sprite() == db->GetSprite(7); }));
}

TEST(ProfilePictures, UnknownIdsGetTheFirstPictureAndNoMappingsGetNone) {
    engine::Engine engine(std::make_shared<engine::ManualClock>());
    ProfilePictureDatabase db;
    EXPECT_EQ(db.GetSprite(1), nullptr);
    auto a = gfx::Sprite::Create(gfx::Texture::Create(2, 2));
    auto b = gfx::Sprite::Create(gfx::Texture::Create(2, 2));
    // The first mapping is the fallback for ids without a picture, so the order of this list
    // matters: 99 is not in it and gets a.
    db.mappings = {{4, a}, {5, b}, {6, nullptr}};
    EXPECT_EQ(db.GetSprite(5), b);
    EXPECT_EQ(db.GetSprite(99), a);
    EXPECT_EQ(db.GetSprite(6), a);  // a mapping without a picture counts as unknown
}

}  // namespace
}  // namespace zoo::presentation::testing
