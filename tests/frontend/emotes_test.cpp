#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/templates.h"
#include "frontend/emotes_database_manager.h"
#include "frontend/main_menu_manager.h"
#include "frontend/shop_manager.h"
#include "frontend_fixture.h"
#include "presentation/emote_manager.h"
#include "sdui/sdui_renderer.h"
#include "sdui/server_driven_popup.h"
#include "ui/button.h"
#include "ui/image.h"
#include "ui/layout_element.h"

namespace zoo::frontend {
namespace {

using testing::Fault;
using testing::Json;
using Slots = std::vector<std::optional<std::string>>;

// In alphabetical order, which is also the order the tests expect within each group of the list.
// The tests use "dance", which is not here, as an id without a template.
const char* const kIds[] = {"angry", "cool", "happy", "laugh"};

/// Emote templates for four ids, the collection on the emotes screen, a signed-in player.
class EmotesTest : public testing::FrontendTest {
  protected:
    EmotesTest() {
        for (const char* id : kIds)
            engine::Templates::Register(std::string("Emotes/") + id, [](engine::GameObject& root) {
                root.AddComponent<ui::RectTransform>();
                root.AddComponent<ui::Image>();
                root.AddComponent<ui::Button>();
                auto* emote = root.AddComponent<presentation::Emote>();
                auto* tick = engine::GameObject::Create("Tick", &root.transform());
                tick->SetActive(false);
                emote->tick = tick;
            });
        // Three absent values, which are not the same as empty strings: a choice can fill a ""
        // slot but not an absent one. Set here because the static still holds what an earlier test
        // left.
        EmotesDatabaseManager::selected_emotes = Slots(3);
        player = SignIn();
    }

    // The id is the signed-in player's, the one the write-back filters by. A null selected stands
    // for a row without a stored selection.
    void SetRow(Json unlocked, Json selected) {
        Json row{
            {"id", player.userId}, {"unlocked_emotes", unlocked}, {"selected_emotes", selected}};
        standIn.SetRows("emotes", Json::array({row}));
    }
    /// The collection on a screen with its list; it loads at once (a user is signed in).
    EmotesDatabaseManager* MakeCollection() {
        auto* screen = ui::CreateUiObject("EmotesScreen", canvas);
        // Kept off until my_emotes is set, because switching the screen on starts the load, which
        // needs the list to fill.
        screen->gameObject().SetActive(false);
        list = ui::CreateUiObject("List", screen);
        collection = screen->gameObject().AddComponent<EmotesDatabaseManager>();
        collection->my_emotes = &list->transform();
        screen->gameObject().SetActive(true);
        SettleAfter("/rest/v1/emotes", 1);
        return collection;
    }
    // Waits for the load itself instead of counting requests, and also returns when the server's
    // reply is an error, as the failed-load test needs.
    void Reload() {
        auto loading = collection->FetchUserProfile();
        Await(loading);
        Frame();
    }
    /// The list's entries in order, a chosen one marked with "*".
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (auto& child : list->gameObject().childObjects()) {
            auto* emote = child->GetComponent<presentation::Emote>();
            names.push_back(child->name() + (emote && emote->selected() ? "*" : ""));
        }
        return names;
    }
    // Leaves at the first match, so the loop does not go on over the children once the handler has
    // run. An id without an entry fails the test instead of passing unnoticed.
    void Tap(const std::string& id) {
        for (auto& child : list->gameObject().childObjects())
            if (child->name() == id) return child->GetComponent<ui::Button>()->onClick.Invoke();
        ADD_FAILURE() << "no entry " << id;
    }
    /// The selection of the last write-back.
    Json Written() {
        // Loads reach the same path as writes, so the search goes backwards for the newest PATCH.
        // With no write so far the result is a JSON null.
        auto writes = standIn.RequestsTo("/rest/v1/emotes");
        for (auto it = writes.rbegin(); it != writes.rend(); ++it)
            if (it->method == "PATCH") return it->Json()["selected_emotes"];
        return nullptr;
    }
    // The number is the total on this path, the first load included: the first write is awaited
    // with 2, the second with 3.
    void AwaitWrite(std::size_t requests) { SettleAfter("/rest/v1/emotes", requests); }

    standin::IssuedSession player;
    ui::RectTransform* list = nullptr;
    EmotesDatabaseManager* collection = nullptr;
};

TEST_F(EmotesTest, OwnedEmotesAreListedChosenFirstEachGroupInTemplateOrder) {
    SetRow(Json::array({"laugh", "happy", "cool", "angry"}), Json::array({"laugh", "", "angry"}));
    MakeCollection();
    // Neither the stored unlock order nor the slot order shows in the list: angry and laugh come
    // first as the chosen ones, then cool and happy. The slots do keep their stored order, with
    // the gap in the middle.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"angry*", "laugh*", "cool", "happy"}));
    EXPECT_EQ(EmotesDatabaseManager::selected_emotes, (Slots{"laugh", "", "angry"}));
    EXPECT_TRUE(
        list->gameObject().childObjects()[2]->GetComponent<presentation::Emote>()->unlocked);
}

TEST_F(EmotesTest, LockedEmotesAndIdsWithoutATemplateHaveNoEntry) {
    // Only "happy" passes both conditions: "dance" is unlocked but has no template, and the other
    // three templates are not unlocked.
    SetRow(Json::array({"happy", "dance"}), Json::array({"", "", ""}));
    MakeCollection();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"happy"}));
}

TEST_F(EmotesTest, ChoosingFillsTheFirstFreeSlotAndWritesTheSelectionBack) {
    SetRow(Json::array({"happy", "cool", "laugh"}), Json::array({"cool", "", ""}));
    MakeCollection();
    // Slot 0 is taken by "cool", so "happy" goes to slot 1, the first that holds "".
    Tap("happy");
    AwaitWrite(2);
    EXPECT_EQ(EmotesDatabaseManager::selected_emotes, (Slots{"cool", "happy", ""}));
    EXPECT_EQ(Written(), Json::array({"cool", "happy", ""}));
    EXPECT_EQ(standIn.RequestsTo("/rest/v1/emotes").back().rawQuery, "id=eq." + player.userId);
    // Taking a choice back empties its slot in place: "happy" stays in slot 1 and does not move
    // up.
    Tap("cool");
    AwaitWrite(3);
    EXPECT_EQ(Written(), Json::array({"", "happy", ""}));
    // Reads the table rather than the request, which shows that the write also matched the
    // player's row.
    Json stored = standIn.Rows("emotes")[0]["selected_emotes"];
    EXPECT_EQ(stored, Json::array({"", "happy", ""}));
}

struct ChoiceCase {
    const char* name;
    Json stored;  // the row's selected_emotes
    const char* tapped;
    bool marked;
    // The selection that the last write carries; an absent slot is sent as null, a free one as "".
    Json written;
    // A second tap on the same entry takes the choice back.
    int taps = 1;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class EmotesChoiceTest : public EmotesTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(EmotesChoiceTest, AChoiceWithoutAFittingSlotMarksTheEntryButKeepsTheSlots) {
    const ChoiceCase& c = GetParam();
    SetRow(Json::array({"angry", "cool", "happy", "laugh"}), c.stored);
    MakeCollection();
    Slots before = EmotesDatabaseManager::selected_emotes;
    // Each tap waits for its own write before the next: the first for request 2, after the load,
    // and the second for request 3.
    for (int tap = 0; tap < c.taps; ++tap) {
        Tap(c.tapped);
        AwaitWrite(2 + tap);
    }
    EXPECT_EQ(EmotesDatabaseManager::selected_emotes, before);
    EXPECT_EQ(Written(), c.written) << "the write-back still runs";
    bool marked = false;
    for (auto& child : list->gameObject().childObjects())
        if (child->name() == c.tapped)
            marked = child->GetComponent<presentation::Emote>()->selected();
    EXPECT_EQ(marked, c.marked);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, EmotesChoiceTest,
    ::testing::Values(
        // No stored selection: the three start slots are absent, none of them free.
        ChoiceCase{"BeforeAnySelection", nullptr, "happy", true,
                   Json::array({nullptr, nullptr, nullptr})},
        ChoiceCase{"AFourthChoice", Json::array({"angry", "cool", "laugh"}), "happy", true,
                   Json::array({"angry", "cool", "laugh"})},
        // Taken back, the fourth is in no slot: un-choosing it changes none.
        ChoiceCase{"AFourthChoiceTakenBack", Json::array({"angry", "cool", "laugh"}), "happy",
                   false, Json::array({"angry", "cool", "laugh"}), 2}),
    testing::kCaseName);

TEST_F(EmotesTest, AFailedLoadEmptiesTheListAndKeepsTheSelection) {
    SetRow(Json::array({"happy", "cool"}), Json::array({"happy", "", ""}));
    MakeCollection();
    // Without entries at the start, the empty list after a failure would prove nothing.
    ASSERT_EQ(Entries().size(), 2u);
    for (auto fault : {Fault::JsonReply(500, {{"message", "down"}}), Fault::Status(406, "{}")}) {
        standIn.AddFault({"GET", "/rest/v1/emotes"}, fault, 1);
        Reload();
        EXPECT_TRUE(Entries().empty());
        EXPECT_EQ(EmotesDatabaseManager::selected_emotes, (Slots{"happy", "", ""}));
    }
}

TEST_F(EmotesTest, AnotherPlayersSignInStartsFromNoSelection) {
    SetRow(Json::array({"happy"}), Json::array({"happy", "laugh", ""}));
    MakeCollection();
    // The stored selection is taken as it is: "laugh" fills a slot although the row does not
    // unlock it.
    ASSERT_EQ(EmotesDatabaseManager::selected_emotes, (Slots{"happy", "laugh", ""}));
    SignIn("second@example.com");  // a row without a stored selection
    // With the table emptied, the reload finds no row for the new player, and the first player's
    // choices must not remain.
    standIn.SetRows("emotes", Json::array());
    Reload();
    EXPECT_EQ(EmotesDatabaseManager::selected_emotes, Slots(3));
    // Gives the sign-out something to clear. Nothing is awaited afterwards, so the reset has to
    // happen before SignOut() returns.
    EmotesDatabaseManager::selected_emotes = {"cool", "", ""};
    supabase->Auth().SignOut();
    EXPECT_EQ(EmotesDatabaseManager::selected_emotes, Slots(3)) << "a sign-out forgets it too";
}

struct LookupCase {
    const char* name;
    const char* id;
    bool found;
};
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

class EmotesLookupTest : public EmotesTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(EmotesLookupTest, MarkupFindsAnEmoteInAnyCaseWithOrWithoutItsPrefix) {
    auto* parent = ui::CreateUiObject("Markup", canvas);
    engine::GameObject* made =
        EmotesDatabaseManager::InstantiateEmotePrefab(GetParam().id, parent->transform());
    // Asserts on the expected outcome first; for the unknown id null is correct, and the return
    // below keeps it from being dereferenced.
    ASSERT_EQ(made != nullptr, GetParam().found);
    if (!made) return;
    EXPECT_EQ(made->transform().parent(), &parent->transform());
    // The fixture's templates do carry a Button, so the lookup has to remove it from the instance
    // it makes.
    EXPECT_EQ(made->GetComponent<ui::Button>(), nullptr) << "a picture, not a control";
    auto* hints = made->GetComponent<ui::LayoutElement>();
    ASSERT_NE(hints, nullptr);
    EXPECT_EQ(hints->preferredWidth(), 75.0f);
    EXPECT_EQ(hints->preferredHeight(), 75.0f);
    EXPECT_FALSE(hints->ignoreLayout());
}

// Prefix and case are ignored together as well: "emote_LAUGH" leads to the template registered for
// "laugh".
INSTANTIATE_TEST_SUITE_P(Lookups, EmotesLookupTest,
                         ::testing::Values(LookupCase{"Exact", "happy", true},
                                           LookupCase{"OtherCase", "HaPpY", true},
                                           LookupCase{"Prefixed", "emote_cool", true},
                                           LookupCase{"PrefixedOtherCase", "emote_LAUGH", true},
                                           LookupCase{"Unknown", "emote_dance", false}),
                         testing::kCaseName);

TEST_F(EmotesTest, TheCollectionIsTheMarkupHookAndTheMatchBarsView) {
    SetRow(Json::array({"happy"}), Json::array({"", "happy", ""}));
    MakeCollection();
    auto* parent = ui::CreateUiObject("Markup", canvas);
    ASSERT_TRUE(sdui::SDUIRenderer::GlobalOnInstantiateCustomPrefab());
    EXPECT_NE(
        sdui::SDUIRenderer::GlobalOnInstantiateCustomPrefab()("emote_happy", parent->transform()),
        nullptr);
    ASSERT_TRUE(presentation::EmoteCollection::selectedEmotes);
    // The view hands out plain strings where the manager keeps optional ones; a free slot stays in
    // the list as "", so positions are preserved.
    EXPECT_EQ(presentation::EmoteCollection::selectedEmotes(),
              (std::vector<std::string>{"", "happy", ""}));
    // An id with a template gives the full template name, any other id an empty string.
    EXPECT_EQ(presentation::EmoteCollection::emoteTemplate("happy"), "Emotes/happy");
    EXPECT_EQ(presentation::EmoteCollection::emoteTemplate("dance"), "");
}

TEST_F(EmotesTest, ThePopupsGemsNavigationRedrawsTheShopAndLeavesTheScreen) {
    SetRow(Json::array({"happy"}), Json::array({"", "", ""}));
    MakeCollection();
    auto* shopObject = ui::CreateUiObject("Shop", canvas);
    shopObject->gameObject().AddComponent<sdui::SDUIRenderer>();
    shopObject->gameObject().AddComponent<ShopManager>();
    SettleAfter("/functions/v1/shop", 1);
    // Forgets the request of the shop's own start, so the count below is that of the redraw alone.
    standIn.ClearRequests();
    // Taken before the hook runs, so a navigation that moved the emotes screen would show as a
    // changed position.
    engine::Vec3 where = list->transform().position();
    ASSERT_TRUE(sdui::ServerDrivenPopup::ScrollToGemsHook());
    // The first call returns the hook, the second runs it.
    sdui::ServerDrivenPopup::ScrollToGemsHook()();
    SettleAfter("/functions/v1/shop", 1);
    EXPECT_EQ(standIn.RequestsTo("/functions/v1/shop").size(), 1u);
    EXPECT_EQ(list->transform().position(), where);
}

TEST_F(EmotesTest, AProfileAnnouncementReloadsTheCollection) {
    SetRow(Json::array({"happy"}), Json::array({"", "", ""}));
    MakeCollection();
    SetRow(Json::array({"happy", "cool"}), Json::array({"", "", ""}));
    // The profile data is left at its defaults, so the new entry "cool" can only come from a fresh
    // fetch of the row changed above, not from the event.
    MainMenuManager::OnLocalProfileFetched().Invoke(MainMenuManager::ProfileData{});
    SettleAfter("/rest/v1/emotes", 2);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"cool", "happy"}));
}

}  // namespace
}  // namespace zoo::frontend
