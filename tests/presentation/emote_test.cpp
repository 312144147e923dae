/*
 * Plays emotes through a whole match, from a click or a server-side player state to the bubbles on
 * the client. Most tests connect first, trigger an emote, and then advance frames or seconds while
 * reading the bubbles through Shown. With the default connection alice's emotes appear in the ally
 * bubble and bob's in the enemy bubble. Several tests depend on a bubble living 3 s, so their
 * waits are chosen to fall just before or after that mark.
 */
#include "engine/log.h"
#include "match/networked_emote.h"
#include "match_view_fixture.h"
#include "presentation/emote_manager.h"
#include "ui/button.h"
#include "ui/canvas_group.h"

namespace zoo::presentation::testing {
namespace {

using engine::LogCapture;
using engine::LogLevel;

class EmoteTest : public MatchViewTest {
  protected:
    void SetUp() override {
        MatchViewTest::SetUp();
        // The selection is static and outlives the test, so a test that replaces it would change
        // the bar of later ones. TearDown puts this copy back.
        saved = EmoteCollection::selectedEmotes;
    }
    void TearDown() override {
        EmoteCollection::selectedEmotes = saved;
        MatchViewTest::TearDown();
    }
    EmoteManager* manager() const { return EmoteManager::Instance.get(); }
    /// The emote template name shown in a bubble, or empty.
    static std::string Shown(engine::GameObject* bubble) {
        if (bubble == nullptr || !bubble->activeSelf()) return {};
        // A replaced picture can still be a child while its destruction is pending, so the first
        // child that is not being destroyed is the one that counts.
        for (engine::Transform* child : bubble->transform().children())
            if (!child->gameObject().IsDestroying()) return child->gameObject().templateName();
        return {};
    }
    int CarriersOnServer() const {
        int n = 0;
        for (auto* e : room->gameObject().scene()->FindObjectsOfType<match::NetworkedEmote>(true))
            n += e->gameObject().IsDestroying() ? 0 : 1;
        return n;
    }

    std::function<std::optional<std::vector<std::string>>()> saved;
};

TEST_F(EmoteTest, TheBarSkipsUnknownAndEmptyIdsAndFillsItsSlotsInOrder) {
    // Set before Connect so that the bar is filled from this list. Of the six ids the empty and
    // the unknown one are skipped; cool, laugh and gg take the three slots, and angry is left
    // over.
    EmoteCollection::selectedEmotes = [] {
        return std::optional<std::vector<std::string>>(
            std::vector<std::string>{"", "cool", "no_such_emote", "laugh", "gg", "angry"});
    };
    Connect();
    engine::Transform* bar = manager()->emotes_list.get();
    ASSERT_EQ(bar->childCount(), 3);
    std::vector<std::string> shown;
    // A slot without a child adds an empty string, so a gap would show up at its position instead
    // of shifting the later names.
    for (engine::Transform* slot : bar->children())
        shown.push_back(slot->childCount() > 0 ? slot->GetChild(0)->gameObject().templateName()
                                               : "");
    // Three slots: the fourth known id gets none.
    EXPECT_EQ(shown, (std::vector<std::string>{"Emote_cool", "Emote_laugh", "Emote_gg"}));
}

TEST_F(EmoteTest, AClickSendsOneEmoteClosesTheBarAndShowsItInTheAllyBubble) {
    Connect();
    manager()->ToggleEmotesTabActive();
    ASSERT_TRUE(manager()->emotes_list->gameObject().activeSelf());
    Frames(2);
    ui::Button* first = manager()->emotes_list->GetChild(0)->GetComponentInChildren<ui::Button>();
    ASSERT_NE(first, nullptr);
    const gfx::Rect r = first->GetComponent<ui::RectTransform>()->WorldRect();
    const Vec2 at{r.x + r.width / 2, r.y + r.height / 2};
    // Press and release are queued together at the button's centre, so the single frame below
    // handles the complete click.
    gfx::Input::QueuePointerDown(at);
    gfx::Input::QueuePointerUp(at);
    Frame();
    EXPECT_FALSE(manager()->emotesTabActive);
    EXPECT_FALSE(manager()->emotes_list->gameObject().activeSelf());
    // The default selection's first emote.
    ASSERT_TRUE(Until([&] { return Shown(manager()->ally_emote.get()) == "Emote_happy"; }));
    EXPECT_EQ(CarriersOnServer(), 1);
    EXPECT_EQ(Shown(manager()->enemy_emote.get()), "");
}

TEST_F(EmoteTest, ANewEmoteRestartsItsBubbleWhileTheOtherBubbleKeepsItsOwn) {
    Connect();
    ServerState("bob")->Emote("cool");
    ASSERT_TRUE(Until([&] { return Shown(manager()->enemy_emote.get()) == "Emote_cool"; }));
    // Popping in: half grown after 0.1 s, full after 0.2 s.
    Seconds(0.1);
    // The bubble grows from 0.5 to 1 in 0.2 s, so halfway through it stands at 0.75. The tolerance
    // absorbs the frames around that moment.
    EXPECT_NEAR(manager()->enemy_emote->transform().localScale().x, 0.75f, 0.05f);
    ServerState("alice")->Emote("gg");
    Seconds(0.9);
    // Counted from bob's first emote, this comes at about 1.0 s and alice's came at about 0.1 s.
    // The ally bubble therefore ends near 3.1 s and the restarted enemy bubble near 4.0 s.
    ServerState("bob")->Emote("laugh");
    ASSERT_TRUE(Until([&] { return Shown(manager()->enemy_emote.get()) == "Emote_laugh"; }));
    EXPECT_EQ(Shown(manager()->ally_emote.get()), "Emote_gg");
    // The ally bubble ends 3 s after its emote; the restarted enemy bubble 3 s after its second.
    Seconds(2.3);
    EXPECT_EQ(Shown(manager()->ally_emote.get()), "");
    // At about 3.3 s bob's first emote would already have ended, so a visible bubble proves that
    // the second one restarted the time.
    EXPECT_EQ(Shown(manager()->enemy_emote.get()), "Emote_laugh");
    Seconds(0.8);
    EXPECT_EQ(Shown(manager()->enemy_emote.get()), "");
    EXPECT_FALSE(manager()->enemyCoroutine.IsRunning());
}

TEST_F(EmoteTest, AnIdThisClientDoesNotKnowLeavesTheRunningBubbleToEndOnTime) {
    Connect();
    ServerState("bob")->Emote("cool");
    ASSERT_TRUE(Until([&] { return Shown(manager()->enemy_emote.get()) == "Emote_cool"; }));
    Seconds(1.0);
    // Another client's emote list may hold ids this one has no picture for.
    ServerState("bob")->Emote("moonwalk");
    Seconds(1.0);
    EXPECT_EQ(Shown(manager()->enemy_emote.get()), "Emote_cool");
    EXPECT_TRUE(manager()->enemyCoroutine.IsRunning());
    // This reaches about 3.2 s after "cool". Had the unknown id restarted the bubble at 1.0 s, it
    // would still be showing now.
    Seconds(1.2);
    EXPECT_EQ(Shown(manager()->enemy_emote.get()), "") << "hidden 3 s after its own emote";
}

TEST_F(EmoteTest, AnEmoteThatArrivesBeforeTheManagerWaitsForItOrIsDroppedWithALine) {
    // Nothing to show it yet: held.
    EmoteManager::Deliver(1, "angry");
    Connect();
    EXPECT_EQ(Shown(manager()->enemy_emote.get()), "Emote_angry");
    // Held longer than a bubble lives, an emote is dropped.
    LogCapture log;
    engine::Ref<EmoteManager> shown = EmoteManager::Instance;
    // With the instance emptied, Deliver finds no manager and has to hold both emotes.
    EmoteManager::Instance.Reset();
    EmoteManager::Deliver(0, "gg");
    EmoteManager::Deliver(0, "cool");
    Seconds(2.0);
    // After 2.0 s the emotes are still within the 3 s they may be held; the further 1.5 s take
    // them past it, and each gets its own line.
    EXPECT_FALSE(log.ContainsSubstring(LogLevel::Warning, "dropped"));
    Seconds(1.5);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "[EmoteManager] Emote gg dropped: no emote manager to show it"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "[EmoteManager] Emote cool dropped: no emote manager to show it"));
}

TEST_F(EmoteTest, WithoutAMergeGridThereIsNoLocalSideAndNothingShows) {
    Connect();
    // The manager learns from the merge grid which side is local. Without it, team 0 can be
    // matched to neither bubble, so the emote must not land in the wrong one.
    manager()->mergeUIManager.Reset();
    manager()->ReceiveEmote(0, "gg");
    Frames(3);
    EXPECT_EQ(Shown(manager()->ally_emote.get()), "");
    EXPECT_EQ(Shown(manager()->enemy_emote.get()), "");
}

}  // namespace
}  // namespace zoo::presentation::testing
