#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/resources.h"
#include "engine/templates.h"
#include "frontend/main_menu_manager.h"
#include "frontend/player_display.h"
#include "frontend_fixture.h"
#include "gfx/sprite.h"
#include "gfx/texture.h"
#include "presentation/asset_manifest.h"
#include "presentation/profile_picture_database.h"
#include "ui/image.h"
#include "ui/text.h"

namespace zoo::frontend {
namespace {

using presentation::ProfilePictureDatabase;
using testing::Fault;
using testing::Json;

// `trophies` is a Json value so that a test can pass null for a player without any. The id is
// built from the name, so names within one table must differ.
Json Profile(const std::string& name, Json trophies, int pfp = 0) {
    return Json{{"id", "id-" + name},
                {"username", name},
                {"trophies", trophies},
                {"pfp", pfp},
                {"tutorial_stage", "completed"},
                {"gems", 3}};
}

/// The leaderboard screen with a row template, and a registry of two profile pictures.
class LeaderboardTest : public testing::FrontendTest {
  protected:
    // The row template and the picture registry are registered before the board exists, since it
    // builds its rows from them.
    LeaderboardTest() {
        // Builds one row: the labels and the picture are children of the root, and the display
        // component is pointed at them. The name must match the itemPrefab set below.
        engine::Templates::Register("Test/Row", [](engine::GameObject& root) {
            root.AddComponent<ui::RectTransform>();
            auto* row = root.AddComponent<LeaderboardPlayerDisplay>();
            auto text = [&](const char* name) {
                return engine::GameObject::Create(name, &root.transform())
                    ->AddComponent<ui::Text>();
            };
            row->rankText = text("Rank");
            row->usernameText = text("Name");
            row->trophiesText = text("Trophies");
            row->profilePictureImage =
                engine::GameObject::Create("Picture", &root.transform())->AddComponent<ui::Image>();
        });
        pictures = std::make_shared<ProfilePictureDatabase>();
        // The ids 3 and 5 differ from their positions 0 and 1, so a lookup by position instead of
        // by id would show up.
        for (int id : {3, 5})
            pictures->mappings.push_back({id, gfx::Sprite::Create(gfx::Texture::Create(2, 2))});
        engine::Resources::Register(ProfilePictureDatabase::kResourceName, pictures);
        ProfilePictureDatabase::Reset();
        auto* screen = ui::CreateUiObject("Leaderboard", canvas);
        list = ui::CreateUiObject("Rows", screen);
        board = screen->gameObject().AddComponent<LeaderboardManager>();
        board->itemPrefab = "Test/Row";
        board->container = &list->transform();
        // Gives the new board its first frame before a test raises the event or asks for a
        // refresh.
        Frame();
    }

    /// Each row as "rank name trophies".
    std::vector<std::string> Rows() {
        // Steps once before reading, so that rows being removed or filled in by the next step are
        // settled.
        Frame();
        std::vector<std::string> rows;
        for (auto& child : list->gameObject().childObjects()) {
            auto* row = child->GetComponent<LeaderboardPlayerDisplay>();
            rows.push_back(row->rankText->text() + " " + row->usernameText->text() + " " +
                           row->trophiesText->text());
        }
        return rows;
    }
    // Raises the event with an empty profile: for the board it is just the signal to fetch.
    void Announce() {
        MainMenuManager::OnLocalProfileFetched().Invoke(MainMenuManager::ProfileData{});
    }

    std::shared_ptr<ProfilePictureDatabase> pictures;
    ui::RectTransform* list = nullptr;
    LeaderboardManager* board = nullptr;
};

// The rows are stored out of order, so the ranks can only come from sorting by trophies.
TEST_F(LeaderboardTest, ThreeProfilesGiveThreeRanksByTrophies) {
    standIn.SetRows("profiles",
                    Json::array({Profile("ann", 120), Profile("bob", 1500), Profile("cid", 40)}));
    Announce();
    SettleAfter("/rest/v1/profiles", 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"#1 bob 1500", "#2 ann 120", "#3 cid 40"}));
    // Sorting and the limit are left to the backend. PostgREST passes the order on to Postgres,
    // which puts nulls first when descending, so without nullslast players without trophies would
    // lead the board.
    EXPECT_EQ(standIn.RequestsTo("/rest/v1/profiles")[0].rawQuery,
              "order=trophies.desc.nullslast&limit=10");
}

TEST_F(LeaderboardTest, OnlyTheTopTenAreShownAndPlayersWithoutTrophiesComeLast) {
    // 25 rows in all: one with null and p0 to p23 with 0 to 230 trophies. The ten best are p23
    // (230) down to p14 (140).
    Json rows = Json::array({Profile("nobody", nullptr)});
    for (int i = 0; i < 24; ++i) rows.push_back(Profile("p" + std::to_string(i), i * 10));
    standIn.SetRows("profiles", rows);
    board->RefreshLeaderboard();
    SettleAfter("/rest/v1/profiles", 1);
    std::vector<std::string> shown = Rows();
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown.front(), "#1 p23 230");
    EXPECT_EQ(shown.back(), "#10 p14 140");

    // Null is shown as 0 but still ranks below a real 0, so zed comes first although stored
    // second.
    standIn.SetRows("profiles", Json::array({Profile("nobody", nullptr), Profile("zed", 0)}));
    board->RefreshLeaderboard();
    SettleAfter("/rest/v1/profiles", 2);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"#1 zed 0", "#2 nobody 0"}));
}

TEST_F(LeaderboardTest, APictureIdOutsideTheRegistryShowsItsFirstPicture) {
    // Picture 5 is the second entry, mappings[1]. No entry has 42, so bob falls back to
    // mappings[0], the picture with id 3.
    standIn.SetRows("profiles", Json::array({Profile("ann", 9, 5), Profile("bob", 8, 42)}));
    Announce();
    SettleAfter("/rest/v1/profiles", 1);
    Frame();
    // Row i belongs to rank i + 1, so 0 is ann with 9 trophies and 1 is bob with 8.
    auto picture = [&](std::size_t i) {
        return list->gameObject()
            .childObjects()[i]
            ->GetComponent<LeaderboardPlayerDisplay>()
            ->profilePictureImage->sprite();
    };
    EXPECT_EQ(picture(0), pictures->mappings[1].sprite);
    EXPECT_EQ(picture(1), pictures->mappings[0].sprite);
}

TEST_F(LeaderboardTest, OverlappingFetchesShowOneBoard) {
    standIn.SetRows("profiles", Json::array({Profile("ann", 3), Profile("bob", 2)}));
    // The delay applies to one request, the first, so the second refresh can be answered before
    // it. The late reply must not add its rows to those already shown, which would give four.
    standIn.AddFault({"GET", "/rest/v1/profiles"}, Fault::Delayed(250), 1);
    board->RefreshLeaderboard();
    // Sends the first request on its way before the second refresh, so that the delay falls on the
    // first.
    Frame();
    board->RefreshLeaderboard();
    SettleAfter("/rest/v1/profiles", 2);
    Run(0.5);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"#1 ann 3", "#2 bob 2"}));
}

// A successful fetch fills the board first; otherwise an empty board at the end would not show
// that the failure removed the old rows.
TEST_F(LeaderboardTest, AFailedQueryLeavesTheBoardEmpty) {
    standIn.SetRows("profiles", Json::array({Profile("ann", 3)}));
    board->RefreshLeaderboard();
    SettleAfter("/rest/v1/profiles", 1);
    ASSERT_EQ(Rows().size(), 1u);
    // Added after the first fetch has settled, so the single failure meets the second request.
    standIn.AddFault({"GET", "/rest/v1/profiles"}, Fault::JsonReply(500, {{"message", "down"}}), 1);
    board->RefreshLeaderboard();
    SettleAfter("/rest/v1/profiles", 2);
    EXPECT_TRUE(Rows().empty());
}

// The display is updated within Invoke itself, so the text is read without running a frame.
TEST_F(LeaderboardTest, TheGemsCounterFollowsTheProfileOnlyWhileEnabled) {
    auto* gems = ui::CreateUiObject("Gems", canvas);
    auto* display = gems->gameObject().AddComponent<GemsDisplay>();
    display->gemsText = gems->gameObject().AddComponent<ui::Text>();
    MainMenuManager::ProfileData profile;
    profile.gems = 1234567;
    MainMenuManager::OnLocalProfileFetched().Invoke(profile);
    EXPECT_EQ(display->gemsText->text(), "1234567") << "plain digits, no grouping";
    // While disabled the display must miss the 5 and keep the old number. The event is raised
    // again after enabling, so the test does not depend on the display catching up by itself.
    display->SetEnabled(false);
    profile.gems = 5;
    MainMenuManager::OnLocalProfileFetched().Invoke(profile);
    EXPECT_EQ(display->gemsText->text(), "1234567");
    display->SetEnabled(true);
    MainMenuManager::OnLocalProfileFetched().Invoke(profile);
    EXPECT_EQ(display->gemsText->text(), "5");
}

using AuthoredPicturesTest = testing::FrontendTest;

TEST_F(AuthoredPicturesTest, EveryBotAndNewPlayerHasAPictureOfItsOwn) {
    // The assets have to be registered before LoadRegistry can find the picture database among
    // them.
    presentation::RegisterManifestAssets();
    auto database = ProfilePictureDatabase::LoadRegistry();
    ASSERT_NE(database, nullptr);
    // Bots draw from 1 to 10, the stand-in's new players from 0 to its count - 1.
    const int count = std::max(11, standIn.Options().profilePictureCount);
    // Holds sprite addresses, so two ids sharing one sprite make the set smaller than the count.
    std::set<gfx::Sprite*> distinct;
    for (int id = 0; id < count; ++id) {
        auto found = std::find_if(database->mappings.begin(), database->mappings.end(),
                                  [&](const auto& entry) { return entry.id == id; });
        ASSERT_NE(found, database->mappings.end()) << id;
        ASSERT_NE(found->sprite, nullptr) << id;
        distinct.insert(found->sprite.get());
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(count));
}

}  // namespace
}  // namespace zoo::frontend
