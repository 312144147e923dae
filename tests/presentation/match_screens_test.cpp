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

class MatchRedrawTest : public MatchViewTest {};

TEST_F(MatchRedrawTest, AMatchDrawnWhereItChangedShowsWhatWholeFramesShow) {
    gfx::Screen::SetSize(kShotWidth, kShotHeight);
    auto display = gfx::Display::CreateHeadless(kShotWidth, kShotHeight);
    ui::UiRenderer::Attach(*display);
    // Each frame drawn as the client's window draws it: only where it changed.
    engine->AddDrawHook([&] { display->RenderFrame(); });
    ConnectAlone(0);
    MatchScreenScript::PlayToFullBoard(*this);
    for (int check = 0; check < 12; ++check) {
        Seconds(0.5);  // units walk, bars fill, the clock and the countdown run
        // Sizes shown a few frames are resampled: let every picture settle first.
        for (int i = 0; i < 3; ++i) display->RenderFrame();
        const gfx::Image kept = display->Screenshot();
        display->RedrawAll();
        display->RenderFrame();
        const gfx::Image whole = display->Screenshot();
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) differing += kept.At(x, y) != whole.At(x, y);
        EXPECT_EQ(differing, 0) << "check " << check;
        if (differing != 0) {
            kept.SavePng("redraw_kept.png");
            whole.SavePng("redraw_whole.png");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, MatchScreensTest, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<MatchScreen>& p) {
                             // GoogleTest needs these suffixes unique and limited to letters,
                             // digits and underscores.
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace zoo::presentation::testing
