/*
 * Drags the shovel from its place onto a board cell and checks that a drop removes a unit only if
 * it is stationary and belongs to the local team. Each case places a unit through the server,
 * holds the pointer over the cell to look at the marker, and then releases it. Whatever the
 * outcome, the shovel must return to its parent, position and visibility. A separate test checks
 * where the marker stands for team 1.
 */
#include "match/catalog_ids.h"
#include "match_view_fixture.h"
#include "presentation/shovel_utility.h"
#include "ui/canvas_group.h"

namespace zoo::presentation::testing {
namespace {

namespace ids = match::ids;

/// What stands on the cell the shovel is released over, and whether the unit goes.
struct ShovelCase {
    const char* name;
    int localTeam;
    Vec2Int cell;
    /// The unit placed there first: none, a stationary one or a walking one, of which team.
    enum class Unit { None, Stationary, Walking } unit;
    // Has no effect when no unit is placed.
    int unitTeam;
    bool removes;
};

void PrintTo(const ShovelCase& c, std::ostream* os) {
    *os << c.name;
}

class ShovelTest : public MatchViewTest, public ::testing::WithParamInterface<ShovelCase> {
  protected:
    ShovelUtility* shovel() const { return clientScene->FindObjectOfType<ShovelUtility>(true); }
    // Serves both as the point where the drag begins and as the measure of whether the shovel came
    // back.
    Vec2 ShovelCentre() const {
        const gfx::Rect r = shovel()->rectTransform->WorldRect();
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
};

TEST_P(ShovelTest, RemovesOnlyTheOwnStationaryUnitUnderThePointer) {
    const ShovelCase& c = GetParam();
    Connect(c.localTeam);
    // Stays null for an empty cell, which skips the removal check at the end.
    match::AnimalEntity* placed = nullptr;
    if (c.unit == ShovelCase::Unit::Stationary)
        placed = PlaceUnit("CowUnit", c.cell, ids::kCow, 3, c.unitTeam, 0.0f);
    else if (c.unit == ShovelCase::Unit::Walking)
        // Set up with a speed it holds no cell, and this one hardly leaves it.
        placed = PlaceUnit("AnimalUnit", c.cell, ids::kCalf, 4, c.unitTeam, 0.0001f);
    Frames(10);
    // The reference turns empty when the unit is destroyed, while the raw pointer would dangle.
    // After the drop the pointer is therefore only compared with null.
    engine::Ref<match::AnimalEntity> unit(placed);
    const Vec2 home = ShovelCentre();
    // Remembered before the drag so that the return to the same parent can be checked afterwards.
    auto* parent = shovel()->transform().parent();
    Hold(home, CellCentre(c.cell));
    // While over the cell the marker stands there exactly when the drop would remove the unit.
    const engine::GameObject* marker = shovel()->visualPreview.get();

    EXPECT_EQ(marker != nullptr && marker->activeSelf(), c.removes);
    Release(CellCentre(c.cell));
    Frames(8);
    if (placed != nullptr) {
        // An empty reference means the unit is gone, which must match the case exactly: it fails
        // both for a unit wrongly removed and for one wrongly kept.
        EXPECT_EQ(!unit, c.removes);
    }
    EXPECT_FALSE(shovel()->visualPreview);
    EXPECT_EQ(shovel()->transform().parent(), parent);
    EXPECT_FLOAT_EQ(shovel()->canvasGroup->alpha, 1.0f);
    EXPECT_TRUE(shovel()->canvasGroup->blocksRaycasts);
    const Vec2 back = ShovelCentre();
    EXPECT_NEAR(back.x, home.x, 0.5f);
    EXPECT_NEAR(back.y, home.y, 0.5f);
}

// Team 1 owns the unit at {3, 7} and may remove it, but not the team 0 unit at {3, 2}; the check
// must thus depend on the local team and not on a fixed half.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShovelTest,
    ::testing::Values(
        ShovelCase{"OwnStationaryUnit", 0, {1, 2}, ShovelCase::Unit::Stationary, 0, true},
        ShovelCase{"OwnEmptyCell", 0, {1, 2}, ShovelCase::Unit::None, 0, false},
        ShovelCase{"OwnCellWithAWalker", 0, {1, 2}, ShovelCase::Unit::Walking, 0, false},
        ShovelCase{"EnemyStationaryUnit", 0, {1, 7}, ShovelCase::Unit::Stationary, 1, false},
        ShovelCase{"TeamOneOwnStationaryUnit", 1, {3, 7}, ShovelCase::Unit::Stationary, 1, true},
        ShovelCase{
            "TeamOneEnemyStationaryUnit", 1, {3, 2}, ShovelCase::Unit::Stationary, 0, false}),
    [](const ::testing::TestParamInfo<ShovelCase>& p) { return std::string(p.param.name); });

// Uses the parameterised fixture without a parameter, so GetParam must not be called here.
TEST_F(ShovelTest, TheTeamOneMarkerStandsAtTheTurnedCellCentre) {
    Connect(1);
    PlaceUnit("CowUnit", {3, 7}, ids::kCow, 3, 1, 0.0f);
    Frames(10);
    Hold(ShovelCentre(), CellCentre({3, 7}));
    ASSERT_TRUE(shovel()->visualPreview);
    const Vec3 at = shovel()->visualPreview->transform().position();
    const Vec3 server = ServerField()->GetWorldPosition({3, 7});
    // Team 1 sees the board turned by half a turn, so both coordinates change sign against the
    // server's position.
    EXPECT_FLOAT_EQ(at.x, -server.x);
    EXPECT_FLOAT_EQ(at.y, -server.y);
    EXPECT_EQ(shovel()->visualPreview->name(), "ShovelPreview");
    // The shovel's own picture is hidden while the marker stands in for it.
    EXPECT_FLOAT_EQ(shovel()->canvasGroup->alpha, 0.0f);
    Release(CellCentre({3, 7}));
}

}  // namespace
}  // namespace zoo::presentation::testing
