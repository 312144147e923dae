// The home screen: profile, pending victory, greeting and the guest's binding prompt.
#include <chrono>

#include "audio/audio_source.h"
#include "engine/time.h"
#include "frontend/trophy_gain_animation.h"
#include "frontend/tutorial_manager.h"
#include "menu_fixture.h"
#include "platform/time_format.h"
#include "presentation/audio_bgm_manager.h"
#include "ui/rect_transform.h"
#include "ui/ui_object.h"

namespace zoo::frontend::testing {
namespace {

class HomeTest : public MenuTest {
  protected:
    /// Signs `email` in with a stored session and waits on the home screen (the title is
    /// skipped as after a match).
    standin::IssuedSession SignedInAtHome(const std::string& email) {
        // The order counts: the row is keyed by the session's user id, and both must be there
        // before LoadMenu.
        auto session = StoreSession(email, "secret123");
        SetProfile(session.userId,
                   {{"username", "Dee"}, {"trophies", 40}, {"tutorial_stage", "completed"}});
        // Set before LoadMenu, so that the menu finds it when it starts and goes past the title.
        Network::IsReturningFromGame = true;
        LoadMenu();
        // The home screen can be up while the overlay still covers it, so the wait asks for both.
        EXPECT_TRUE(Until([&] { return HomeShown() && !OverlayShown(); }));
        return session;
    }
    // Returns quietly if no greeting turns up, so a test whose subject is something else does not
    // fail here. The half second after OK lets the popup close and whatever it starts run.
    void DismissGreeting() {
        if (!UntilPopup("warning")) return;
        Click("OK");
        Run(0.5);
    }
    platform::Preferences& prefs() { return *preferences; }
};

// The recorded gain must survive a load that finds no row and be used up by the first load that
// finds one. Three loads cover no row, a row with a gain pending, and a row with nothing pending.
TEST_F(HomeTest, PendingVictoryIsConsumedOnlyByAProfileLoadWithARow) {
    auto session = SignedInAtHome("dee@example.com");
    // The feedback's "+N" shows which gain it plays.
    auto* panel = ui::CreateUiObject("Feedback");
    auto* feedback = panel->gameObject().AddComponent<TrophyGainAnimation>();
    feedback->deltaText = ui::CreateUiObject("Delta", panel)->gameObject().AddComponent<ui::Text>();
    // With a feedback assigned the gain is played there; without one the trophy count itself pops,
    // as a later test checks.
    menu->trophyFlyFeedback = feedback;

    MainMenuManager::RecordPendingVictory(12);
    // The query still succeeds but returns an empty list, so the task completes and the gain of 12
    // has to stay pending.
    standIn.SetRows("profiles", Json::array());  // the row is gone
    auto fetching = menu->FetchUserProfile();
    ASSERT_TRUE(Until([&] { return fetching.IsCompleted(); }));
    EXPECT_TRUE(MainMenuManager::HasPendingVictory());
    EXPECT_EQ(feedback->deltaText->text(), "");

    // The row is back with the win counted in: 40 + 12 = 52.
    standIn.SetRows("profiles", Json::array({{{"id", session.userId},
                                              {"username", "Dee"},
                                              {"trophies", 52},
                                              {"tutorial_stage", "completed"}}}));
    auto again = menu->FetchUserProfile();
    ASSERT_TRUE(Until([&] { return again.IsCompleted(); }));
    // Both the flag and the amount must be cleared, or the next load would play the gain again.
    EXPECT_FALSE(MainMenuManager::HasPendingVictory());
    EXPECT_EQ(MainMenuManager::PendingVictoryTrophyGain(), 0);
    EXPECT_EQ(feedback->deltaText->text(), "+12");
    EXPECT_EQ(feedback->currentHost.get(), menu);
    EXPECT_EQ(menu->trophiesText->text(), "52");

    // Nothing pending: nothing plays.
    feedback->deltaText->SetText("");
    // The text was blanked first because "+12" would otherwise still stand from the second load
    // and hide whether this one played anything.
    auto third = menu->FetchUserProfile();
    ASSERT_TRUE(Until([&] { return third.IsCompleted(); }));
    EXPECT_EQ(feedback->deltaText->text(), "");
}

// The first ambient clip is shorter than the time waited, so a source still playing it at the end
// shows that the music goes on past the clip's own length.
TEST_F(HomeTest, TheAmbientMusicStillPlaysHalfAMinuteOnTheHomeScreen) {
    SignedInAtHome("amy@example.com");
    // The music players as the client sets them up, with the shipped clips.
    auto* music = presentation::AudioBgmManager::m_instance.get();
    ASSERT_NE(music, nullptr);
    ASSERT_FALSE(music->ambient_audio.empty());
    // A precondition of the test: with a clip of 30 s or more the check for playing would prove
    // nothing.
    ASSERT_LT(music->ambient_audio.front()->length(), 30.0f) << "the clip alone would last";
    Run(30.0);
    ASSERT_EQ(music->audio_type_current, presentation::AUDIO_BGM_TYPE::AMBIENT);
    // The manager holds several sources; audio_source_current is the index of the one in use.
    audio::AudioSource* heard = music->audio_source[music->audio_source_current].get();
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->clip, music->ambient_audio.front());
    EXPECT_TRUE(heard->isPlaying());
    EXPECT_FLOAT_EQ(heard->volume(), 1.0f);
}

TEST_F(HomeTest, WithoutFeedbackTheTrophyCountPopsAndEndsAtItsSize) {
    SignedInAtHome("eve@example.com");
    engine::Transform& count = menu->trophiesText->transform();
    // An odd starting size shows that the pop sets its own scale from 1 and does not multiply what
    // it finds, which would end at 2.
    count.SetLocalScale({2, 2, 2});
    menu->TriggerTrophyFeedback(5);
    // The first step happens at once, from (1, 1, 1).
    EXPECT_FLOAT_EQ(count.localScale().x, 1.0f);
    // Twelve steps of 0.05 s cover 0.6 s, enough for the pop to finish. Only the scale after each
    // step is sampled, so the peak of 1.35 has to fall on a step; another step size could miss it.
    float largest = 0;
    for (int i = 0; i < 12; ++i) {
        engine->Step(0.05);
        largest = std::max(largest, count.localScale().x);
    }
    EXPECT_FLOAT_EQ(largest, 1.35f);
    EXPECT_EQ(count.localScale(), engine::Vec3(1, 1, 1));
}

TEST_F(HomeTest, GreetingComesOncePerRunAfterThePassedVersionCheck) {
    SignedInAtHome("fay@example.com");
    // Skipping the title still ran the version check, which passed.
    ASSERT_TRUE(MainMenuManager::versionCheckPassed);
    ASSERT_TRUE(UntilPopup("warning"));
    EXPECT_NE(PopupText().find("Welcome to Zoovanta beta test."), std::string::npos);
    Click("OK");
    Run(0.5);
    EXPECT_FALSE(openPopup());
    // Entering the home screen a second time in the same run must not bring the greeting back.
    auto home = menu->SetMainMenuActive(true);
    ASSERT_TRUE(Until([&] { return home.IsCompleted(); }));
    // A popup that should not come cannot be waited for, so the test gives it a second to appear.
    Run(1.0);
    EXPECT_FALSE(openPopup());
    EXPECT_TRUE(MainMenuManager::hasShownBetaWarning);
}

// Opens the home screen by a direct call from the title, without the click, so it is shown while
// the version check has not passed.
TEST_F(HomeTest, NoGreetingBeforeTheVersionCheckHasPassed) {
    LoadMenu();
    ASSERT_TRUE(Until([&] { return menu->clickToStartButton->interactable(); }));
    auto home = menu->SetMainMenuActive(true);
    ASSERT_TRUE(Until([&] { return home.IsCompleted(); }));
    Run(1.0);
    EXPECT_TRUE(HomeShown());
    EXPECT_FALSE(openPopup());
    EXPECT_FALSE(MainMenuManager::hasShownBetaWarning);
}

TEST_F(HomeTest, GuestIsAskedToBindAtMostEvery12Hours) {
    const std::string guest = "guest_1@guests.zoovanta.test";
    using std::chrono::hours;
    // `arrange` writes the preferences a case starts from, after both keys have been deleted;
    // `prompted` says whether the popup is expected.
    struct Case {
        const char* name;
        std::function<void(platform::Preferences&)> arrange;
        bool prompted;
    };
    // The limit is tried from both sides: 11 hours stays quiet, 12 hours prompts. A time that
    // cannot be parsed counts like no time at all and prompts too.
    const Case cases[] = {
        {"new guest", [](platform::Preferences& p) { p.SetInt("supabase_new_guest_created", 1); },
         false},
        {"under 12 h",
         [](platform::Preferences& p) {
             p.SetString("last_bind_email_prompt_time",
                         platform::FormatRoundTripUtc(platform::UtcNow() - hours(11)));
         },
         false},
        {"12 h or more",
         [](platform::Preferences& p) {
             p.SetString("last_bind_email_prompt_time",
                         platform::FormatRoundTripUtc(platform::UtcNow() - hours(12)));
         },
         true},
        {"unreadable time",
         [](platform::Preferences& p) { p.SetString("last_bind_email_prompt_time", "someday"); },
         true},
        {"never asked", [](platform::Preferences&) {}, true},
    };
    SignedInAtHome(guest);
    DismissGreeting();  // its OK ran the check once already
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A popup left from the previous case would be taken for this one's, so the queue is
        // emptied and given time to close.
        queue().ClearQueueAndDismiss();
        Run(0.5);
        prefs().DeleteKey("last_bind_email_prompt_time");
        prefs().DeleteKey("supabase_new_guest_created");
        c.arrange(prefs());
        // Kept for the "under 12 h" case, where the stored time must come through unchanged.
        const std::string before = prefs().GetString("last_bind_email_prompt_time");
        menu->CheckGuestEmailBinding();
        Run(0.6);
        const bool shown =
            PopupText().find("Bind an e-mail to your account for better security.") !=
            std::string::npos;
        EXPECT_EQ(shown, c.prompted);
        if (shown) {
            EXPECT_NE(PopupText().find("Cancel"), std::string::npos);
        }
        // The new-guest mark is used up by the check, so it holds the prompt back just once.
        EXPECT_FALSE(prefs().HasKey("supabase_new_guest_created"));
        const std::string after = prefs().GetString("last_bind_email_prompt_time");
        // Being prompted and having the time written are not the same: a new guest sees no popup,
        // yet the time is stored, so the 12 hours count from that check. Only "under 12 h" leaves
        // the old value.
        if (std::string(c.name) == "under 12 h") {
            EXPECT_EQ(after, before);
        } else {
            auto stored = platform::ParseRoundTripUtc(after);
            ASSERT_TRUE(stored) << after;
            EXPECT_LT(platform::UtcNow() - *stored, std::chrono::minutes(1));
        }
    }
}

// For an address outside the guest domain the check neither prompts nor stores a time.
TEST_F(HomeTest, AnEmailAccountIsNeverAskedToBind) {
    SignedInAtHome("gil@example.com");
    DismissGreeting();
    menu->CheckGuestEmailBinding();
    Run(0.6);
    EXPECT_FALSE(openPopup());
    EXPECT_FALSE(prefs().HasKey("last_bind_email_prompt_time"));
}

TEST_F(HomeTest, TheProfilesTutorialStageStartsTheTutorial) {
    struct Case {
        const char* email;
        const char* stage;
        const char* stored;  // the row's stage afterwards
        const char* shown;   // the stage the tutorial manager was started at
    };
    // In the first case a guest's row goes from "set_username" to "completed" and no tutorial
    // starts, while the same stage on an e-mail account stays and is started. An empty `shown`
    // means the tutorial was not started.
    const Case cases[] = {
        // Guests never pass the name-choosing stage.
        {"guest_2@guests.zoovanta.test", "set_username", "completed", ""},
        {"hal@example.com", "set_username", "set_username", "set_username"},
        {"ian@example.com", "story_1", "story_1", "story_1"},
        {"jan@example.com", "completed", "completed", ""},
        {"kai@example.com", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        // The old engine goes first; assigning straight away would build the new one while the old
        // one and its objects still live.
        engine.reset();
        engine = std::make_unique<engine::Engine>(clock);
        auto session = StoreSession(c.email, "secret123");
        SetProfile(session.userId, {{"tutorial_stage", c.stage}});
        // Made before LoadMenu, so that it is there when the loaded profile starts the tutorial.
        auto* tutorial = engine::GameObject::Create("Tutorial")->AddComponent<TutorialManager>();
        Network::IsReturningFromGame = true;
        LoadMenu();
        ASSERT_TRUE(Until([&] { return HomeShown() && !OverlayShown(); }));
        // The table may hold rows of earlier cases, so the row is picked by user id.
        for (const auto& row : standIn.Rows("profiles"))
            if (row["id"] == session.userId) {
                EXPECT_EQ(row["tutorial_stage"], c.stored);
            }
        EXPECT_EQ(tutorial->currentStage, c.shown);
    }
}

}  // namespace
}  // namespace zoo::frontend::testing
