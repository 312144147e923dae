/*
 * Plays each scene of a table through the match fixture on the stepped clock, draws it on a
 * headless display and compares the screenshot with the reference stored under the scene's name.
 */
#include "match_screens.h"
#include "gfx/display.h"
#include "gfx/screenshot_compare.h"
#include "ui/ui_renderer.h"

namespace zoo::presentation::testing {
namespace {

const MatchScreen kScreens[] = {
    {"match_countdown", 0,
     [](MatchViewTest& t) {
         t.StartMatch();
         t.Seconds(3.2);  // "Ready..." under the banners
     }},
    {"match_full_board", 0,
     [](MatchViewTest& t) {
         MatchScreenScript::PlayToFullBoard(t);
         // A lamb dragged over a free cell of the own half: its translucent preview stands there.
         t.Hold(t.SlotCentre(0), t.CellCentre({3, 4}));
     }},
    {"match_full_board_team1", 1, [](MatchViewTest& t) { MatchScreenScript::PlayToFullBoard(t); }},
    {"match_result", 0,
     [](MatchViewTest& t) {
         t.StartMatch();
         t.Seconds(7.5);
         MatchScreenScript::FillBoard(t);
         t.Seconds(0.5);
         // Declared directly on the server's rules, so the result does not hang on how the placed
         // units fare.
         t.Rules()->RpcDeclareWinner(0, 25, 15);
         t.Seconds(4.5);
     }},
};

class MatchScreensTest : public MatchViewTest, public ::testing::WithParamInterface<MatchScreen> {};

TEST_P(MatchScreensTest, LooksAsTheReference) {
    const MatchScreen& screen = GetParam();
    // Replaces the 1080x1920 from SetUp before the client's scene loads, matching the display
    // below.
    gfx::Screen::SetSize(kShotWidth, kShotHeight);
    auto display = gfx::Display::CreateHeadless(kShotWidth, kShotHeight);
    ui::UiRenderer::Attach(*display);
    // For team 1 the opponent joins here, ahead of the local player, so StartMatch later adds
    // nobody and just waits for the client's state and grid.
    ConnectAlone(screen.localTeam);
    screen.play(*this);
    Frame();
    display->RenderFrame();
    EXPECT_TRUE(gfx::testing::MatchesReferenceIn(display->Screenshot(), ZOO_PRESENTATION_REFERENCES,
                                                 screen.name, screen.name));
}

INSTANTIATE_TEST_SUITE_P(Screens, MatchScreensTest, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<MatchScreen>& p) {
                             // GoogleTest needs these suffixes unique and limited to letters,
                             // digits and underscores.
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace zoo::presentation::testing
