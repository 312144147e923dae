// The menu's screens as the client builds them: paged by the navbar, filled from the stand-in.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "backend/supabase_functions.h"
#include "engine/resources.h"
#include "engine/templates.h"
#include "frontend/almanac_entry.h"
#include "frontend/almanac_manager.h"
#include "frontend/emotes_database_manager.h"
#include "frontend/main_menu_login_debug.h"
#include "frontend/navbar_manager.h"
#include "frontend/player_display.h"
#include "frontend/trophy_gain_animation.h"
#include "frontend/tutorial_element.h"
#include "frontend/tutorial_manager.h"
#include "gfx/display.h"
#include "match/animal_data.h"
#include "menu_pages_fixture.h"
#include "presentation/emote_manager.h"
#include "screenshot_compare.h"
#include "standin/backend_model.h"
#include "ui/draw_list.h"
#include "ui/image.h"
#include "ui/rect_transform.h"
#include "ui/ui_renderer.h"

namespace zoo::frontend::testing {
namespace {

using standin::Reply;

TEST_F(MenuPagesTest, ThePagerStartsOnHomeAndEveryTabShowsItsScreen) {
    ShowHome();
    ASSERT_NE(Navbar(), nullptr);
    EXPECT_EQ(Shown(), static_cast<int>(MenuScreen::Home));
    EXPECT_EQ(engine::FindObjectOfType<MainMenuLoginDebug>(true), nullptr) << "testers add it";
    // Home stands last so that it too is reached by a slide, from Emotes, and not merely found as
    // the starting page.
    for (MenuScreen screen : {MenuScreen::Shop, MenuScreen::Almanac, MenuScreen::Leaderboard,
                              MenuScreen::Emotes, MenuScreen::Home}) {
        Show(screen);
        EXPECT_EQ(Shown(), static_cast<int>(screen));
        auto* canvas = ScreenObject(screen)->GetComponent<ui::Canvas>();
        ASSERT_NE(canvas, nullptr);
        EXPECT_TRUE(canvas->enabled());
    }
}

TEST_F(MenuPagesTest, TheShopSellsGemsThatTheCounterThenShows) {
    ShowHome();
    Show(MenuScreen::Shop);
    auto buttons = On<ui::Button>(MenuScreen::Shop);
    ASSERT_GE(buttons.size(), 2u) << "the stand-in's page is drawn";
    auto gems = On<GemsDisplay>(MenuScreen::Shop);
    // Exactly one counter is expected, which also makes the gems[0] reads below valid.
    ASSERT_EQ(gems.size(), 1u);
    EXPECT_EQ(gems[0]->gemsText->text(), "120");
    buttons[0]->onClick.Invoke();  // the pouch of gems
    ASSERT_TRUE(UntilPopup("bought_gems_small"));
    // The profile starts with 120 gems and the pouch adds 50. The counter is polled on its own, so
    // the test does not rely on it having changed by the time the popup opens.
    ASSERT_TRUE(Until([&] { return gems[0]->gemsText->text() == "170"; }));
}

TEST_F(MenuPagesTest, TheEmotesScreenListsTheStarterEmotesAndStoresAChoice) {
    ShowHome();
    Show(MenuScreen::Emotes);
    std::vector<std::string> listed;
    // A "*" after the name marks a selected emote, so one comparison checks the order, the names
    // and the initial selection together.
    for (auto* emote : On<presentation::Emote>(MenuScreen::Emotes))
        listed.push_back(emote->gameObject().name() + (emote->selected() ? "*" : ""));
    EXPECT_EQ(listed, (std::vector<std::string>{"happy*", "laugh*", "angry", "sad"}));
    for (auto* emote : On<presentation::Emote>(MenuScreen::Emotes))
        if (emote->gameObject().name() == "sad")
            emote->GetComponent<ui::Button>()->onClick.Invoke();
    // The choice reaches the backend some frames after the press, hence the wait. "sad" is added
    // behind the two starters already selected, and "angry" stays out.
    ASSERT_TRUE(Until([&] {
        return standIn.Rows("emotes")[0]["selected_emotes"] ==
               Json::array({"happy", "laugh", "sad"});
    }));
    EXPECT_EQ(presentation::EmoteCollection::selectedEmotes(),
              (std::vector<std::string>{"happy", "laugh", "sad"}));
}

TEST_F(MenuPagesTest, EveryEmoteTheStandInGivesOrSellsHasATemplate) {
    ShowHome();
    // A set, because an id may turn up both among the starters and on the shop's page.
    std::set<std::string> ids;
    for (const auto& id : standin::StarterEmotes()) ids.insert(id.get<std::string>());
    // The shop sells what a player does not own yet; a new player owns only the starters.
    auto calling = root().Functions().Invoke("shop");
    ASSERT_TRUE(Until([&] { return calling.IsCompleted(); }));
    auto page = sdui::ReadPopupConfig(calling.Result().Result);
    ASSERT_TRUE(page.config && page.config->content);
    const std::string& content = *page.config->content;
    // The page is searched as plain text. For a tag beginning <CustomPrefab id='emote_sad', `from`
    // lands just after the underscore and the id runs up to the closing quote, giving "sad".
    const std::string marker = "<CustomPrefab id='emote_";
    for (auto at = content.find(marker); at != std::string::npos;
         at = content.find(marker, at + 1)) {
        auto from = at + marker.size();
        ids.insert(content.substr(from, content.find('\'', from) - from));
    }
    // Without this check a page with no emotes on it would pass on the strength of the starters
    // alone.
    EXPECT_GT(ids.size(), standin::StarterEmotes().size());
    for (const auto& id : ids) EXPECT_FALSE(EmotesDatabaseManager::TemplateOf(id).empty()) << id;
}

TEST_F(MenuPagesTest, TheLeaderboardListsTheTopPlayers) {
    ShowHome();
    Show(MenuScreen::Leaderboard);
    std::vector<std::string> rows;
    for (auto* row : On<LeaderboardPlayerDisplay>(MenuScreen::Leaderboard))
        rows.push_back(row->rankText->text() + " " + row->usernameText->text());
    // Rows follow trophies downwards, with the signed-in player ranked among the rivals: Ada's
    // 1250 falls between Cleo's 1600 and Dmitri's 1200.
    EXPECT_EQ(rows,
              (std::vector<std::string>{"#1 Bruno", "#2 Cleo", "#3 Ada", "#4 Dmitri", "#5 Esme"}));
}

TEST_F(MenuPagesTest, AnAlmanacTileOpensItsStagesAndRecipe) {
    ShowHome();
    Show(MenuScreen::Almanac);
    AlmanacEntry* sheep = nullptr;
    // The first tile with id 5 is kept even if the id occurs again; tiles without a `current`
    // animal are passed over.
    for (auto* tile : On<AlmanacEntry>(MenuScreen::Almanac))
        if (tile->current && tile->current->id == 5 && !sheep) sheep = tile;
    ASSERT_NE(sheep, nullptr);
    sheep->GetComponent<ui::Button>()->onClick.Invoke();
    Frame();
    auto* panel = AlmanacManager::instance();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->almanacEntry->activeSelf());
    // Reads the direct children of a row in order. A child without an AlmanacEntry counts as 0, so
    // {4, 4, 0, 5} means two tiles of 4, something that is not a tile, then a tile of 5.
    auto ids = [](const engine::Ref<engine::GameObject>& row) {
        std::vector<int> out;
        for (auto& child : row->childObjects()) {
            auto* tile = child->GetComponent<AlmanacEntry>();
            out.push_back(tile ? tile->current->id : 0);
        }
        return out;
    };
    EXPECT_EQ(ids(panel->stages), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(ids(panel->recipe), (std::vector<int>{4, 4, 0, 5}));
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test and the rest of the description stays free to change.
    EXPECT_EQ(panel->descriptionText->text().rfind("POWER: 3\n", 0), 0u);
}

/// What the frame draws for a graphic, if anything.
const ui::DrawItem* DrawnItem(const ui::DrawList& list, const ui::Graphic* graphic) {
    // The result points into `list` and is good only while that list lives unchanged. If a graphic
    // produced several items, the first one is returned.
    for (const auto& item : list.items)
        if (item.source == graphic) return &item;
    return nullptr;
}

TEST_F(MenuPagesTest, EveryAlmanacTileShowsItsWholeAnimalAboveItsLabel) {
    ShowHome();
    Show(MenuScreen::Almanac);
    ui::DrawList list;
    ui::UiRenderer::Build(list);
    int shown = 0;
    for (auto* tile : On<AlmanacEntry>(MenuScreen::Almanac)) {
        // Inactive tiles are skipped because they have no picture in the draw list, which the
        // assertion below would report as a failure.
        if (!tile->gameObject().activeInHierarchy()) continue;
        SCOPED_TRACE(tile->current->assetName);
        auto* animation = tile->GetComponentInChildren<gfx::SkeletonAnimation>();
        ASSERT_NE(animation, nullptr);
        const ui::DrawItem* picture =
            DrawnItem(list, animation->gameObject().GetComponent<ui::Image>());
        ASSERT_NE(picture, nullptr);
        ++shown;
        const ui::Rect& r = picture->rect;
        // A clipped picture must lie wholly inside its clip rectangle on all four sides; otherwise
        // part of the animal would be cut off.
        if (picture->clipped) {
            EXPECT_LE(picture->clip.xMin(), r.xMin());
            EXPECT_GE(picture->clip.xMax(), r.xMax());
            EXPECT_LE(picture->clip.yMin(), r.yMin());
            EXPECT_GE(picture->clip.yMax(), r.yMax());
        }
        // The card's label band starts 176 of its 240 rows down.
        ui::Rect card = tile->GetComponent<ui::RectTransform>()->WorldRect();
        // The y axis points up, so the band's top is measured down from yMax. For a card spanning
        // 0 to 240 the limit is 240 - 176 = 64, and the picture's lower edge may not go below it.
        EXPECT_GE(r.yMin(), card.yMax() - card.height * 176.0f / 240.0f);
        EXPECT_LE(r.yMax(), card.yMax());
        EXPECT_GE(r.xMin(), card.xMin());
        EXPECT_LE(r.xMax(), card.xMax());
    }
    // Guards the loop above: if nearly every tile were skipped, its checks would pass without
    // having looked at much.
    EXPECT_GE(shown, 15) << "the farm's tiles are on screen";
}

/// How strongly a tab's background is drawn this frame (0 when it is not drawn).
float Strength(const engine::GameObject* tab) {
    // The list is built afresh on each call, so a caller that has just pressed something must run
    // a frame first for the new state to count.
    ui::DrawList list;
    ui::UiRenderer::Build(list);
    const ui::DrawItem* item = DrawnItem(list, tab->GetComponent<ui::Image>());
    // Alpha scales the sum of the channels: an opaque item with channels 1, 1, 1 gives 3, and the
    // same item at alpha 0.5 gives 1.5. A darker or a fainter background therefore both score
    // lower.
    return item ? item->color.a * (item->color.r + item->color.g + item->color.b) : 0.0f;
}

TEST_F(MenuPagesTest, TheAlmanacsChosenTabIsTheHighlightedOne) {
    ShowHome();
    Show(MenuScreen::Almanac);
    auto* farm = engine::GameObject::Find("FarmTab");
    auto* dragons = engine::GameObject::Find("DragonsTab");
    ASSERT_TRUE(farm && dragons);
    // The two tabs are compared with each other rather than with fixed colours, so a new palette
    // does not break the test as long as the chosen tab stands out.
    EXPECT_GT(Strength(farm), Strength(dragons)) << "Farm is shown";
    dragons->GetComponent<ui::Button>()->onClick.Invoke();
    Frame();
    EXPECT_GT(Strength(dragons), Strength(farm)) << "Dragons is shown";
}

TEST_F(MenuPagesTest, TheAlmanacDetailMarksItsChosenTextTabAsTheTabStripDoes) {
    ShowHome();
    Show(MenuScreen::Almanac);
    for (auto* tile : On<AlmanacEntry>(MenuScreen::Almanac))
        if (tile->current && tile->current->id == 11) {  // a bull: all three tabs are there
            tile->GetComponent<ui::Button>()->onClick.Invoke();
            break;
        }
    Frame();
    auto* panel = AlmanacManager::instance();
    ASSERT_NE(panel, nullptr);
    // The Almanac opens with Farm chosen, so this is the strength of a highlighted tab in the
    // strip, and the detail panel's chosen tab has to match it.
    const float chosenTabStrip = Strength(engine::GameObject::Find("FarmTab"));
    engine::GameObject* tabs[] = {panel->statsButton.get(), panel->descriptionButton.get(),
                                  panel->draconianButton.get()};
    // Checks both sides of the highlight: the chosen tab equals the strip's, and the others stay
    // under 70 percent of it. At a chosen strength of 3 they must be below 2.1.
    auto expectChosen = [&](const engine::GameObject* chosen) {
        SCOPED_TRACE(chosen->name());
        EXPECT_FLOAT_EQ(Strength(chosen), chosenTabStrip);
        for (const engine::GameObject* other : tabs) {
            if (other == chosen) continue;
            EXPECT_LT(Strength(other), 0.7f * Strength(chosen)) << other->name();
        }
    };
    expectChosen(tabs[0]);  // it opens on the stats
    // Going back to tabs[0] at the end makes each of the three tabs both gain the highlight and
    // lose it again.
    for (engine::GameObject* chosen : {tabs[1], tabs[2], tabs[0]}) {
        chosen->GetComponent<ui::Button>()->onClick.Invoke();
        Frame();
        expectChosen(chosen);
    }
}

TEST_F(MenuPagesTest, AWonMatchFliesTrophiesIntoTheCounter) {
    // Recorded before ShowHome loads the menu, so that home finds the gain waiting when it
    // appears.
    MainMenuManager::RecordPendingVictory(15);
    ShowHome();
    auto* feedback = engine::FindObjectOfType<TrophyGainAnimation>(true);
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->deltaText->text(), "+15");
    EXPECT_EQ(feedback->pooledIcons.size(), 17u);
    Run(3.0);
    EXPECT_FALSE(feedback->gameObject().activeSelf()) << "gone once the panel has faded";
}

TEST_F(MenuPagesTest, ANewPlayersTutorialWelcomesThenTellsTheStoryUntilTheBackendEndsIt) {
    ShowHome({{"tutorial_stage", "set_username"}});
    auto* tutorial = TutorialManager::Instance();
    ASSERT_NE(tutorial, nullptr);
    ASSERT_TRUE(tutorial->currentActiveElement);
    EXPECT_EQ(tutorial->currentStage, "set_username");
    auto buttons =
        tutorial->currentActiveElement->gameObject().GetComponentsInChildren<ui::Button>();
    // The single button is the only way on from the welcome card, and pressing it must bring up
    // the story.
    ASSERT_EQ(buttons.size(), 1u);
    buttons[0]->onClick.Invoke();
    Frame();
    ASSERT_TRUE(tutorial->currentActiveElement);
    EXPECT_EQ(tutorial->currentActiveElement->gameObject().name(), "story_1(Clone)");
    // Nothing is pressed here: the story card goes away by itself once the backend has answered.
    ASSERT_TRUE(Until([&] { return !tutorial->currentActiveElement; }));
    // The table also holds the four rivals, so the player's row is picked by id.
    for (const auto& row : standIn.Rows("profiles")) {
        if (row["id"] == session.userId) {
            EXPECT_EQ(row["tutorial_stage"], "completed");
        }
    }
}

TEST_F(MenuPagesTest, APlayerWhoseProfileCannotBeReadNeverSeesTheLastPlayersOwn) {
    ShowHome({{"tutorial_stage", "set_username"}});
    // Fetched once and used to the end, since the change of player below happens on the same
    // loaded menu.
    auto* gems = On<GemsDisplay>(MenuScreen::Shop).at(0);
    auto* tutorial = TutorialManager::Instance();
    // Joins name, trophies, gems and "card" when a tutorial element is up, so one string shows
    // whether anything of a player is still visible.
    auto shown = [&] {
        return menu->usernameText->text() + "|" + menu->trophiesText->text() + "|" +
               gems->gemsText->text() + "|" + (tutorial->currentActiveElement ? "card" : "");
    };
    ASSERT_EQ(shown(), "Ada|1250|120|card");
    // Fails just the next read of the profiles table, then waits for that fetch to finish. With
    // the fault used up, a later plain fetch gets through.
    auto readFailing = [&] {
        standIn.AddFault({"GET", "/rest/v1/profiles"}, Fault::Status(500), 1);
        auto fetching = menu->FetchUserProfile();
        ASSERT_TRUE(Until([&] { return fetching.IsCompleted(); }));
    };
    // The same player: what was shown stays.
    readFailing();
    EXPECT_EQ(shown(), "Ada|1250|120|card");

    // Bob signs in on the same menu, and his row cannot be read.
    auto bob = standIn.CreateUser("bob@example.com", "secret123");
    SetProfile(
        bob.userId,
        {{"username", "Bob"}, {"trophies", 30}, {"gems", 4}, {"tutorial_stage", "completed"}});
    auto signing = auth().SignIn("bob@example.com", "secret123");
    ASSERT_TRUE(Until([&] { return signing.IsCompleted() && signing.Result(); }));
    readFailing();
    Frame();
    // Three empty texts and no card: after a change of player a failed read must clear the screen,
    // whereas for the same player it left everything standing.
    EXPECT_EQ(shown(), "|||");

    // This read succeeds and fills in Bob's own row; his stage is "completed", so no card returns.
    auto fetching = menu->FetchUserProfile();
    ASSERT_TRUE(Until([&] { return fetching.IsCompleted(); }));
    EXPECT_EQ(shown(), "Bob|30|4|");
}

// Holds the tutorial at its story while the backend answers with an error, which brings up the
// card's own buttons. Presses go through the pointer input rather than onClick, so whatever lies
// on top receives them, and the tests can tell a covered button from a reachable one.
class StalledStoryTest : public MenuPagesTest {
  protected:
    /// Presses the middle of the object with that name with the pointer and lets go, a frame
    /// each.
    void Press(const char* name) {
        auto* target = engine::GameObject::Find(name);
        ASSERT_NE(target, nullptr) << name;
        // Taken at the moment of the press, so the object should have stopped moving. A rectangle
        // at x 100 with width 40 is pressed at x 120.
        const gfx::Rect r = target->GetComponent<ui::RectTransform>()->WorldRect();
        const engine::Vec2 at{r.x + r.width / 2, r.y + r.height / 2};
        gfx::Input::QueuePointerDown(at);
        gfx::Input::NewFrame();
        Frame();
        gfx::Input::QueuePointerUp(at);
        gfx::Input::NewFrame();
        Frame();
    }
    /// Home with the story card up and the backend failing its step.
    void StalledOverHome() {
        // The failing reply has to be in place before ShowHome, because the tutorial calls its
        // function as soon as home comes up.
        standIn.SetFunctionReply("tutorial", Reply::Text(500, "{\"error\":\"down\"}"));
        ShowHome({{"tutorial_stage", "story_1"}});
        ASSERT_TRUE(Until([&] { return Actions() && Actions()->activeInHierarchy(); }));
        Run(0.5);  // the overlay has faded
    }
    // Null while there is no tutorial, no active element, or an active element other than the
    // story, which lets callers poll it from the first frame on.
    engine::GameObject* Actions() {
        auto* story = TutorialManager::Instance()
                          ? dynamic_cast<Story1Element*>(
                                TutorialManager::Instance()->currentActiveElement.get())
                          : nullptr;
        return story ? story->stalledActions.get() : nullptr;
    }
    std::size_t Joins() { return standIn.RequestsTo("/functions/v1/join-queue").size(); }
};

TEST_F(StalledStoryTest, TryAgainAsksOnceMoreAndAnAnswerEndsTheStory) {
    // A fatal assertion inside the helper leaves only the helper, so this wrapper is what stops
    // the test itself.
    ASSERT_NO_FATAL_FAILURE(StalledOverHome());
    // One request so far shows that the card did not ask again by itself; the second one below
    // must come from the press.
    ASSERT_EQ(standIn.RequestsTo("/functions/v1/tutorial").size(), 1u);
    // The reply is exchanged before the press, so the repeated request meets a working backend.
    standIn.SetFunctionReply("tutorial", Reply::Json(200, Json{{"next_stage", "completed"}}));
    Press("TryAgain");
    ASSERT_TRUE(Until([&] { return !TutorialManager::Instance()->currentActiveElement; }));
    EXPECT_EQ(standIn.RequestsTo("/functions/v1/tutorial").size(), 2u);
}

TEST_F(StalledStoryTest, LaterLetsTheHomeScreenBeneathTakePresses) {
    ASSERT_NO_FATAL_FAILURE(StalledOverHome());
    // The card covers the button; its backdrop takes presses on the tabs as well.
    Press("ShopTab");
    // Leaves time for a slide to take place, so that still being on Home means the press was
    // swallowed and not merely that the pager had yet to move.
    Run(0.6);
    EXPECT_EQ(Shown(), static_cast<int>(MenuScreen::Home));
    Press("Later");
    // Later closes the card within the frames of the press, without waiting for the backend.
    EXPECT_FALSE(TutorialManager::Instance()->currentActiveElement);
    Press("ShopTab");
    ASSERT_TRUE(Until([&] { return Shown() == static_cast<int>(MenuScreen::Shop); }));
    Press("HomeTab");
    // The slide back must be over before Play is pressed, because the press aims at the button's
    // current rectangle.
    ASSERT_TRUE(Until([&] { return !Navbar()->moveCoroutine.IsRunning(); }));
    ASSERT_EQ(Shown(), static_cast<int>(MenuScreen::Home));
    Press("PlayButton");
    // A join request at the backend proves that the press went through to the button.
    EXPECT_TRUE(Until([&] { return Joins() == 1; }));
}

// --- Pictures (tests/frontend/reference, rewritten with ZOOVANTA_UPDATE_SCREENSHOTS=1) ---

class MenuPagesPictureTest : public MenuPagesTest {
  protected:
    // The display is attached in the constructor, so it exists before a test loads the menu.
    MenuPagesPictureTest() : display(gfx::Display::CreateHeadless(540, 960)) {
        ui::UiRenderer::Attach(*display);
    }
    ::testing::AssertionResult Matches(const std::string& name) {
        return MatchesMenuPicture(*display, name);
    }
    // A member of this derived class, so it is destroyed before the members of the base fixtures.
    std::unique_ptr<gfx::Display> display;
};

TEST_F(MenuPagesPictureTest, AnAlmanacTilesDetailPanel) {
    ShowHome();
    Show(MenuScreen::Almanac);
    for (auto* tile : On<AlmanacEntry>(MenuScreen::Almanac))
        if (tile->current && tile->current->id == 11) {
            tile->GetComponent<ui::Button>()->onClick.Invoke();
            break;
        }
    Run(0.5);
    EXPECT_TRUE(Matches("almanac_detail"));
}

TEST_F(MenuPagesPictureTest, TheShopsNoteOfGemsAddedShowsTheGemInItsShape) {
    ShowHome();
    Show(MenuScreen::Shop);
    On<ui::Button>(MenuScreen::Shop)[0]->onClick.Invoke();  // the pouch of gems
    ASSERT_TRUE(UntilPopup("bought_gems_small"));
    auto* popup = queue().activePopupInstance.get();
    ASSERT_NE(popup, nullptr);
    ui::Image* gem = nullptr;
    for (auto* image : popup->gameObject().GetComponentsInChildren<ui::Image>())
        if (image->gameObject().name() == "ItemIcon") gem = image;
    ASSERT_NE(gem, nullptr);
    ui::DrawList list;
    ui::UiRenderer::Build(list);
    const ui::DrawItem* drawn = DrawnItem(list, gem);
    ASSERT_TRUE(drawn && gem->sprite());
    // Compares proportions, not sizes: a sprite of 100 by 80 has the ratio 1.25, and the drawn
    // icon may lie between 1.23 and 1.27. A stretched gem fails whatever its scale.
    EXPECT_NEAR(drawn->rect.width / drawn->rect.height,
                gem->sprite()->rect.width / gem->sprite()->rect.height, 0.02f);
    EXPECT_TRUE(Matches("shop_gems_added"));
}

TEST_F(MenuPagesPictureTest, TheWelcomeStageOverHome) {
    ShowHome({{"tutorial_stage", "set_username"}});
    EXPECT_TRUE(Matches("tutorial_set_username"));
}

TEST_F(MenuPagesPictureTest, AStalledStoryOffersAWayOn) {
    // Set before the menu loads, so the very first tutorial request already fails.
    standIn.SetFunctionReply("tutorial", Reply::Text(500, "{\"error\":\"down\"}"));
    ShowHome({{"tutorial_stage", "story_1"}});
    auto* tutorial = TutorialManager::Instance();
    ASSERT_TRUE(Until([&] { return standIn.RequestsTo("/functions/v1/tutorial").size() == 1; }));
    Run(1.0);  // the reply, and the overlay's fade
    ASSERT_TRUE(tutorial->currentActiveElement);
    EXPECT_TRUE(Matches("tutorial_story_stalled"));
}

TEST_F(MenuPagesPictureTest, TrophiesOnTheirWayToTheCounter) {
    MainMenuManager::RecordPendingVictory(15);
    // The picture catches the trophies wherever ShowHome leaves them, so a change to the time it
    // runs after home appears also changes this reference.
    ShowHome();
    EXPECT_TRUE(Matches("trophy_feedback"));
}

/// The bounding box (screen pixels, y up) of the pixels of `area` that `ink` picks; empty when
/// there are none.
ui::Rect InkBounds(const gfx::Image& shot, const ui::Rect& area,
                   const std::function<bool(gfx::Rgba8)>& ink) {
    // The minimums start past the image and the maximums at -1, so the first matching pixel sets
    // all four, and an x1 still at -1 means that nothing matched.
    int x0 = shot.width(), y0 = shot.height(), x1 = -1, y1 = -1;
    // The area is cut to the image and its edges are truncated to whole pixels: a yMax of 99.7
    // makes row 98 the last one read.
    for (int y = std::max(0, static_cast<int>(area.yMin()));
         y < std::min(shot.height(), static_cast<int>(area.yMax())); ++y)
        for (int x = std::max(0, static_cast<int>(area.xMin()));
             x < std::min(shot.width(), static_cast<int>(area.xMax())); ++x)
            if (ink(gfx::testing::PixelUp(shot, x, y))) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) return {};
    // Both end pixels belong to the box, hence the + 1: ink from x 10 to x 14 is 5 wide.
    return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0 + 1),
            static_cast<float>(y1 - y0 + 1)};
}

// Gold needs blue below 140 and Paper needs it above 190, so no pixel counts as both and the two
// texts can be measured apart.
bool Gold(gfx::Rgba8 p) {
    return p.r > 200 && p.g > 150 && p.b < 140;
}
bool Paper(gfx::Rgba8 p) {
    return p.r > 200 && p.g > 200 && p.b > 190;
}

// The "+N" pops up clear of the arena's title, and the trophies fly into the counter's number.
TEST_F(MenuPagesPictureTest, TheTrophyGainReadsBesideTheTitleAndLandsOnTheNumber) {
    ShowHome();
    auto rectOf = [](const char* name) {
        return engine::GameObject::Find(name)->GetComponent<ui::RectTransform>()->WorldRect();
    };
    const ui::Rect arena = rectOf("Arena");
    display->RenderFrame();
    // Title and number are measured before the feedback starts, while no flying text or icon can
    // mix with their colours.
    const gfx::Image before = display->Screenshot();
    const ui::Rect title = InkBounds(before, arena, Paper);
    const ui::Rect number = InkBounds(before, rectOf("Trophies"), Gold);
    ASSERT_FALSE(title.Empty());
    ASSERT_FALSE(number.Empty());

    auto* feedback = engine::FindObjectOfType<TrophyGainAnimation>(true);
    ASSERT_NE(feedback, nullptr);
    // Only the text is looked at here; the flights are read from where the icons end.
    feedback->trophyPoolContainer->gameObject().SetActive(false);
    menu->TriggerTrophyFeedback(15);
    ui::Rect delta;
    // Each pass adds 0.05 to t, so the loop gives up after about 60 passes; the assertion after it
    // then reports a routine that is still running.
    for (double t = 0; t < 3.0 && feedback->activeRoutine.IsRunning(); t += 0.05) {
        display->RenderFrame();
        ui::Rect now = InkBounds(display->Screenshot(), arena, Gold);
        // Keeps the tallest box seen, so the text is judged at its largest and not while it is
        // still growing or fading.
        if (now.height > delta.height) delta = now;
        Frame();
    }
    ASSERT_FALSE(feedback->activeRoutine.IsRunning());
    ASSERT_FALSE(delta.Empty()) << "the text was drawn";
    // With y pointing up this asks for at least 4 pixels between the title's top and the text's
    // lower edge.
    EXPECT_GE(delta.yMin(), title.yMax() + 4) << "the text stays above the title";
    EXPECT_LE(delta.yMax(), arena.yMax()) << "and on the arena";

    ASSERT_FALSE(feedback->pooledIcons.empty());
    const engine::Vec3 landed = feedback->pooledIcons[0]->transform().position();
    // The tolerance follows the number's size: for a number 80 by 24 pixels the icon may end 8
    // pixels off sideways and 6 vertically.
    EXPECT_NEAR(landed.x, number.center().x, 0.1f * number.width);
    EXPECT_NEAR(landed.y, number.center().y, 0.25f * number.height);
}

/// The menu in a landscape window: the portrait layout whole in the middle, bars at the sides.
class LandscapeMenuTest : public MenuPagesTest, public ::testing::WithParamInterface<MenuScreen> {
  protected:
    LandscapeMenuTest() : display(gfx::Display::CreateHeadless(960, 540)) {
        ui::UiRenderer::Attach(*display);
    }
    std::unique_ptr<gfx::Display> display;
};

TEST_P(LandscapeMenuTest, EachScreenKeepsItsPortraitLayout) {
    ShowHome();
    Show(GetParam());
    const std::string name = MenuScreenName(GetParam());
    // The screen shows as in a portrait window: a 9:16 page of the full window height, centred.
    ui::Rect page = ScreenObject(GetParam())->GetComponent<ui::RectTransform>()->WorldRect();
    // 540 * 9 / 16 = 303.75, so the page should begin at x = (960 - 303.75) / 2 = 328.125.
    const float frameWidth = 540.0f * 9.0f / 16.0f;
    EXPECT_NEAR(page.xMin(), (960.0f - frameWidth) / 2, 0.5f) << name;
    EXPECT_NEAR(page.width, frameWidth, 0.5f) << name;
    EXPECT_NEAR(page.yMax(), 540.0f, 0.5f) << name;
    // The navbar takes 200 of the layout's 1920 rows, which is 56.25 pixels in a window 540 high.
    EXPECT_NEAR(page.yMin(), 540.0f * 200 / 1920, 0.5f) << name << ": the navbar keeps its share";
    EXPECT_TRUE(MatchesMenuPicture(*display, "landscape_" + name));
}

// The last argument names each case after its screen, so a failure reads as Shop rather than as an
// index.
INSTANTIATE_TEST_SUITE_P(Screens, LandscapeMenuTest,
                         ::testing::Values(MenuScreen::Home, MenuScreen::Shop, MenuScreen::Almanac),
                         [](const auto& p) { return std::string(MenuScreenName(p.param)); });

TEST_F(MenuPagesTest, InALandscapeWindowThePlayButtonCoversNeitherTheTitleNorTheTrophyBar) {
    // A local display, destroyed when the test body ends and thus before the fixture is torn down.
    auto display = gfx::Display::CreateHeadless(960, 540);
    ui::UiRenderer::Attach(*display);
    ShowHome();
    auto rectOf = [&](const char* name) {
        engine::GameObject* object = engine::GameObject::Find(name);
        // EXPECT rather than ASSERT, since a fatal assertion cannot return from a lambda that
        // yields a value; a missing object gives an empty rectangle instead.
        EXPECT_NE(object, nullptr) << name;
        return object ? object->GetComponent<ui::RectTransform>()->WorldRect() : ui::Rect{};
    };
    const ui::Rect play = rectOf("PlayButton"), arena = rectOf("Arena"), bar = rectOf("TopBar"),
                   navbar = rectOf("Navbar");
    // Together these fix the order from the bottom up: navbar, play button, arena, top bar, with
    // gaps between them.
    EXPECT_LT(play.yMax(), arena.yMin());
    EXPECT_LT(arena.yMax(), bar.yMin());
    EXPECT_LT(navbar.yMax(), play.yMin());
    for (const ui::Rect& r : {play, arena, bar, navbar}) {
        EXPECT_GE(r.xMin(), 0.0f);
        EXPECT_LE(r.xMax(), 960.0f);
        EXPECT_GE(r.yMin(), 0.0f);
        EXPECT_LE(r.yMax(), 540.0f);
    }
}

}  // namespace
}  // namespace zoo::frontend::testing
