#include "match/catalog_ids.h"
#include "match_view_fixture.h"
#include "presentation/board_space.h"

namespace zoo::presentation::testing {
namespace {

/// Every point of the merge grid's panel, at several window shapes and for both teams, meets the
/// board outside the player's own cells: a release over the grid can never deploy.
struct ScreenCase {
    int width, height;
    int team;
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " team " << c.team;
}

class MergeGridAreaTest : public MatchViewTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(MergeGridAreaTest, NeverProjectsOntoAValidCell) {
    const ScreenCase& c = GetParam();
    Connect(c.team);
    gfx::Screen::SetSize(c.width, c.height);
    // Measured once the start sequence has settled the camera.
    Seconds(7.5);
    auto* panel = grid()->GetComponent<ui::RectTransform>();
    const gfx::Rect area = panel->WorldRect();
    // The panel spans the screen's width and its bottom.
    EXPECT_NEAR(area.x, 0.0f, 1.0f);
    EXPECT_NEAR(area.width, static_cast<float>(c.width), 1.0f);
    EXPECT_NEAR(area.y, 0.0f, 1.0f);
    match::BattleField* field = match::BattleField::Instance();
    int valid = 0, sampled = 0;
    for (int ix = 0; ix <= 20; ++ix) {
        for (int iy = 0; iy <= 20; ++iy) {
            const Vec2 p{area.x + 0.05f * ix * area.width, area.y + 0.05f * iy * area.height};
            const std::optional<Vec2Int> cell = BoardCellUnder(*field, p, c.team);
            ASSERT_TRUE(cell.has_value());
            ++sampled;
            if (field->IsPlayerTerritory(*cell, c.team)) ++valid;
        }
    }
    EXPECT_GT(sampled, 400);
    EXPECT_EQ(valid, 0);
    // And the board's own lowest row starts just above the panel.
    const std::optional<Vec2Int> above =
        BoardCellUnder(*field, {area.x + area.width / 2, area.y + area.height * 1.06f}, c.team);
    ASSERT_TRUE(above.has_value());
    EXPECT_TRUE(field->IsPlayerTerritory(*above, c.team));
}

INSTANTIATE_TEST_SUITE_P(Screens, MergeGridAreaTest,
                         ::testing::Values(ScreenCase{1080, 1920, 0}, ScreenCase{1080, 1920, 1},
                                           ScreenCase{720, 1280, 0}, ScreenCase{1080, 2400, 1},
                                           ScreenCase{1440, 1920, 0}, ScreenCase{900, 2100, 1}),
                         [](const ::testing::TestParamInfo<ScreenCase>& p) {
                             return std::to_string(p.param.width) + "x" +
                                    std::to_string(p.param.height) + "Team" +
                                    std::to_string(p.param.team);
                         });

}  // namespace
}  // namespace zoo::presentation::testing
