#include <limits>

#include "match/catalog_ids.h"
#include "match_view_fixture.h"
#include "presentation/board_space.h"
#include "ui/canvas_group.h"
#include "ui/image.h"
#include "ui/ui_object.h"

namespace zoo::presentation::testing {
namespace {

using engine::LogCapture;
using match::Animal;
namespace ids = match::ids;

using engine::LogLevel;
using ui::RectTransform;

int CountLines(const LogCapture& log, const std::string& start) {
    int n = 0;
    for (const auto& line : log.lines())
        if (line.text.rfind(start, 0) == 0) ++n;
    return n;
}

/// Where a release over the board lands, and what the client must make of it.
struct ReleaseCase {
    const char* name;
    int localTeam;
    /// The server cell under the pointer (the fixture turns it for the viewer), or an
    /// off-board point in the viewer's world when `offBoard` is set.
    Vec2Int cell;
    bool offBoard = false;
    Vec3 viewerPoint{};
    /// A stationary unit of the local team already holds the cell.
    bool occupied = false;
    /// Expected: the deploy command for the cell, or the rejection line.
    bool deploys = false;
    const char* rejection = nullptr;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) {
    *os << c.name;
}

class ReleaseOverBoardTest : public MatchViewTest,
                             public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseOverBoardTest, DeploysOnlyOnAFreeCellOfTheOwnHalf) {
    const ReleaseCase& c = GetParam();
    Connect(c.localTeam);
    const int team = c.localTeam;
    GiveInventory({Animal(ids::kLamb), Animal(ids::kCapybara)});
    if (c.occupied) PlaceUnit("CowUnit", c.cell, ids::kCow, 3, team, 0.0f);
    Frames(10);
    ASSERT_EQ(LocalState()->team.get(), team);

    Vec2 target;
    if (c.offBoard) {
        const Vec3 p = gfx::Camera::main()->WorldToScreenPoint(c.viewerPoint);
        target = {p.x, p.y};
    } else {
        target = CellCentre(c.cell);
    }
    LogCapture log;
    Drag(SlotCentre(0), target);
    Frames(6);

    match::PlayerAPI* server = ServerState("alice");
    if (c.deploys) {
        EXPECT_EQ(CountLines(log, "[AnimalItem] Deploying animal "), 1);
        EXPECT_TRUE(log.Contains(
            LogLevel::Info,
            fmt::format("[AnimalItem] Deploying animal {} from slot 0 to grid ({}, {}) (team {})",
                        ids::kLamb, c.cell.x, c.cell.y, team)));
        EXPECT_TRUE(match::IsEmptySlot(server->animals()[0]));
        ASSERT_EQ(ServerField()->GetAnimals(team).size(), 1u);
        EXPECT_EQ(ServerField()->GetGridPosition(
                      ServerField()->GetAnimals(team)[0]->transform().position()),
                  c.cell);
    } else {
        EXPECT_EQ(CountLines(log, "[AnimalItem] Deploying animal "), 0);
        if (c.rejection != nullptr) {
            EXPECT_TRUE(log.Contains(LogLevel::Info, c.rejection));
        } else {
            EXPECT_EQ(CountLines(log, "[AnimalItem] Drop rejected"), 0);
        }
        EXPECT_EQ(server->animals()[0], std::optional<Animal>(Animal(ids::kLamb)));
        // Back in its slot, whole and catching hits again.
        AnimalItem* item = grid()->ItemAt(0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->transform().parent(), &item->parent->transform());
        EXPECT_FLOAT_EQ(item->canvasGroup->alpha, 1.0f);
        EXPECT_TRUE(item->canvasGroup->blocksRaycasts);
        EXPECT_TRUE(item->stats->activeSelf());
    }
    EXPECT_EQ(grid()->DraggingSlotIndex(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseOverBoardTest,
    ::testing::Values(
        ReleaseCase{"OwnFreeCell", 0, {2, 1}, false, {}, false, true, nullptr},
        ReleaseCase{"OwnBorderRow", 0, {4, 4}, false, {}, false, true, nullptr},
        ReleaseCase{"OccupiedOwnCell",
                    0,
                    {1, 1},
                    false,
                    {},
                    true,
                    false,
                    "[AnimalItem] Drop rejected: gridPos=(1, 1), team=0, inBounds=True"},
        ReleaseCase{"EnemyHalf",
                    0,
                    {2, 7},
                    false,
                    {},
                    false,
                    false,
                    "[AnimalItem] Drop rejected: gridPos=(2, 7), team=0, inBounds=True"},
        ReleaseCase{"OutsideTheGrid",
                    0,
                    {},
                    true,
                    {-3.2f, -1.5f, 0.0f},
                    false,
                    false,
                    "[AnimalItem] Drop rejected: gridPos=(-1, 3), team=0, inBounds=False"},
        ReleaseCase{"TeamOneOwnCell", 1, {2, 7}, false, {}, false, true, nullptr},
        ReleaseCase{"TeamOneCornerCell", 1, {0, 9}, false, {}, false, true, nullptr},
        ReleaseCase{"TeamOneEnemyHalf",
                    1,
                    {1, 2},
                    false,
                    {},
                    false,
                    false,
                    "[AnimalItem] Drop rejected: gridPos=(1, 2), team=1, inBounds=True"},
        // The viewer of team 1 at (1.7, -3.2) is the server point (-1.7, 3.2): cell (0, 8).
        ReleaseCase{
            "TeamOneTurnsTheHitBack", 1, {0, 8}, true, {1.7f, -3.2f, 0.0f}, false, true, nullptr}),
    [](const ::testing::TestParamInfo<ReleaseCase>& p) { return std::string(p.param.name); });

/// A widget dropped on a slot: what reaches the server.
struct DropCase {
    const char* name;
    int from, to;
    /// The server inventory's slots `from` and `to` afterwards.
    std::optional<Animal> fromAfter, toAfter;
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::optional<Animal>> kDropInventory = {Animal(ids::kLamb),
                                                           Animal(ids::kCapybara), std::nullopt,
                                                           Animal(ids::kLamb), Animal(ids::kCow)};

class SlotDropTest : public MatchViewTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(SlotDropTest, MergesMovesOrRefusesAsTheServerWould) {
    const DropCase& c = GetParam();
    Connect();
    GiveInventory(kDropInventory);
    LogCapture log;
    Drag(SlotCentre(c.from), SlotCentre(c.to));
    Frames(8);
    const auto& server = ServerState("alice")->animals();
    EXPECT_EQ(server[c.from], c.fromAfter);
    EXPECT_EQ(server[c.to], c.toAfter);
    // A drop on a slot never also tries the board.
    EXPECT_EQ(CountLines(log, "[AnimalItem]"), 0);
    // Whatever happened, the grid shows the server's inventory again and nothing stays locked.
    for (int i = 0; i < match::PlayerAPI::kSlotCount; ++i) {
        EXPECT_FALSE(grid()->IsLocked(i)) << i;
        AnimalItem* item = grid()->ItemAt(i);
        EXPECT_EQ(item != nullptr, !match::IsEmptySlot(server[i])) << i;
        if (item != nullptr) {
            EXPECT_EQ(item->animalId, server[i]->id) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlotDropTest,
    ::testing::Values(DropCase{"OwnSlot", 0, 0, Animal(ids::kLamb), Animal(ids::kLamb)},
                      DropCase{"EmptySlotMoves", 0, 2, std::nullopt, Animal(ids::kLamb)},
                      DropCase{"RecipeMerges", 0, 3, std::nullopt, Animal(ids::kSheep)},
                      // Lamb + capybara has a recipe, capybara + lamb has none: the slot shows
                      // green, the drop is still refused, as the server would refuse it.
                      DropCase{"OnlyTheOtherOrderMerges", 1, 0, Animal(ids::kCapybara),
                               Animal(ids::kLamb)},
                      DropCase{"NoRecipe", 1, 4, Animal(ids::kCapybara), Animal(ids::kCow)}),
    [](const ::testing::TestParamInfo<DropCase>& p) { return std::string(p.param.name); });

TEST_F(MatchViewTest, AMergeDropLocksBothSlotsUntilTheServerAnswers) {
    Connect();
    GiveInventory(kDropInventory);
    Hold(SlotCentre(0), SlotCentre(3));
    Release(SlotCentre(3));
    EXPECT_TRUE(grid()->IsLocked(0));
    EXPECT_TRUE(grid()->IsLocked(3));
    // The next frame shows the unchanged copy again: both widgets back, and they refuse a drag.
    Frame();
    ASSERT_NE(grid()->ItemAt(0), nullptr);
    ASSERT_NE(grid()->ItemAt(3), nullptr);
    ASSERT_TRUE(grid()->IsLocked(0));
    // The server answers within the send interval, so the refusal is asked of the widget itself.
    AnimalItem* again = grid()->ItemAt(0);
    ui::PointerEventData e;
    e.pointerDrag = &again->gameObject();
    e.dragging = true;
    again->OnBeginDrag(e);
    EXPECT_FALSE(e.pointerDrag);
    EXPECT_EQ(grid()->DraggingSlotIndex(), -1);
    ASSERT_TRUE(Until([&] { return !grid()->IsLocked(0) && !grid()->IsLocked(3); }));
    Frames(2);
    EXPECT_EQ(grid()->ItemAt(0), nullptr);
    ASSERT_NE(grid()->ItemAt(3), nullptr);
    EXPECT_EQ(grid()->ItemAt(3)->animalId, ids::kSheep);
}

TEST_F(MatchViewTest, DraggingTintsMergeableSlotsGreenAndOthersRedAndClearsOnRelease) {
    Connect();
    GiveInventory(kDropInventory);
    Hold(SlotCentre(1), {540.0f, 1000.0f});
    auto tint = [&](int i) { return grid()->slots[i]->slotImg->color; };
    const gfx::Color green{0, 1, 0, 1}, red{1, 0, 0, 1}, white{1, 1, 1, 1};
    EXPECT_EQ(tint(0), green);  // lamb + capybara merges (in that order)
    EXPECT_EQ(tint(3), green);
    EXPECT_EQ(tint(4), red);
    EXPECT_EQ(tint(2), white);  // empty slots are not tinted
    EXPECT_TRUE(grid()->ItemAt(0)->highlightOverlay->activeSelf());
    EXPECT_FALSE(grid()->ItemAt(4)->highlightOverlay->activeSelf());
    Release({540.0f, 1000.0f});
    for (int i : {0, 3, 4}) {
        EXPECT_EQ(tint(i), white) << i;
        EXPECT_FALSE(grid()->ItemAt(i)->highlightOverlay->activeSelf()) << i;
    }
}

TEST_F(MatchViewTest, AnUpdateDuringADragSparesTheDraggedWidgetAndReachesItAfterTheDrop) {
    Connect();
    GiveInventory(kDropInventory);
    Hold(SlotCentre(0), {540.0f, 1000.0f});
    AnimalItem* dragged = grid()->ItemAt(0);
    ASSERT_NE(dragged, nullptr);
    ASSERT_TRUE(dragged->IsDragging());
    // The server changes the dragged slot and another one meanwhile.
    ServerState("alice")->GiveAnimal(0, Animal(ids::kCalf));
    ServerState("alice")->GiveAnimal(2, Animal(ids::kChicEgg));
    ASSERT_TRUE(Until([&] { return grid()->ItemAt(2) != nullptr; }));
    EXPECT_EQ(grid()->ItemAt(2)->animalId, ids::kChicEgg);
    EXPECT_EQ(grid()->ItemAt(0), dragged);
    EXPECT_EQ(dragged->animalId, ids::kLamb);
    EXPECT_TRUE(dragged->IsDragging());
    EXPECT_TRUE(grid()->NeedsReconcile());
    // Released over nothing: it returns, and the next frame brings the slot up to date.
    Release({540.0f, 1000.0f});
    Frame();
    ASSERT_NE(grid()->ItemAt(0), nullptr);
    EXPECT_EQ(grid()->ItemAt(0)->animalId, ids::kCalf);
}

TEST_F(MatchViewTest, AMergeGrabbedInTheFrameThatEndsADeployLandsWhileTheDeployIsInFlight) {
    // What the server sends takes a tenth of a second: the deploy's answer is on its way while
    // the merge is dragged and dropped.
    serverToClientLag = 0.1;
    Connect();
    GiveInventory({Animal(ids::kLamb), Animal(ids::kLamb), std::nullopt, Animal(ids::kLamb)});
    LogCapture log;
    Hold(SlotCentre(0), CellCentre({2, 2}));
    // A slow frame gathers the deploy's release and the press on the next animal.
    gfx::Input::QueuePointerUp(CellCentre({2, 2}));
    gfx::Input::QueuePointerDown(SlotCentre(1));
    Frame();
    EXPECT_EQ(CountLines(log, "[AnimalItem] Deploying animal "), 1);
    for (int i = 1; i <= 4; ++i) {
        gfx::Input::QueuePointerMove(SlotCentre(1) +
                                     (SlotCentre(3) - SlotCentre(1)) * (static_cast<float>(i) / 4));
        Frame();
    }
    Release(SlotCentre(3));
    Seconds(0.5);

    const auto& server = ServerState("alice")->animals();
    EXPECT_TRUE(match::IsEmptySlot(server[0]));
    EXPECT_EQ(ServerField()->GetAnimals(0).size(), 1u) << "the deploy reached the server";
    EXPECT_TRUE(match::IsEmptySlot(server[1]));
    EXPECT_EQ(server[3], std::optional<Animal>(Animal(ids::kSheep))) << "the merge too";
    EXPECT_EQ(CountLines(log, "[AnimalItem] Drop rejected"), 0);
    // Nothing is left mid-drag: no widget in the drag layer, no preview on the board.
    EXPECT_EQ(grid()->DraggingSlotIndex(), -1);
    EXPECT_EQ(grid()->dragLayer->childCount(), 0);
    EXPECT_EQ(engine::GameObject::Find(AnimalItem::kPreviewName), nullptr);
}

TEST_F(MatchViewTest, AWidgetGrabbedInAFrameThatAlsoMovesStaysUnderThePointer) {
    Connect();
    GiveInventory(kDropInventory);
    // The press on the widget's centre and the first move arrive in one frame.
    const Vec2 press = SlotCentre(0);
    gfx::Input::QueuePointerDown(press);
    gfx::Input::QueuePointerMove(press + Vec2{60, 40});
    Frame();
    AnimalItem* dragged = grid()->ItemAt(0);
    ASSERT_NE(dragged, nullptr);
    const Vec2 to = SlotCentre(3);
    gfx::Input::QueuePointerMove(to);
    Frame();
    ASSERT_TRUE(dragged->IsDragging());
    const gfx::Rect r = dragged->GetComponent<ui::RectTransform>()->WorldRect();
    EXPECT_NEAR(r.x + r.width / 2, to.x, 0.5f);
    EXPECT_NEAR(r.y + r.height / 2, to.y, 0.5f);
    Release(to);
    Frames(8);
    EXPECT_EQ(ServerState("alice")->animals()[3], std::optional<Animal>(Animal(ids::kSheep)));
}

/// A slot moved over a free cell of the own half: the layout never allows that, which is what
/// makes it show whether a drop on a slot also runs the board test.
class SlotOverBoardTest : public MatchViewTest {
  protected:
    void MoveSlotOverCell(int slot, Vec2Int cell) {
        auto* rt = grid()->slots[slot]->GetComponent<ui::RectTransform>();
        rt->transform().SetParent(grid()->dragLayer.get(), true);
        const Vec2 at = CellCentre(cell);
        const gfx::Rect r = rt->WorldRect();
        rt->transform().SetPosition(rt->transform().position() + Vec3{at.x - (r.x + r.width / 2),
                                                                      at.y - (r.y + r.height / 2),
                                                                      0});
        Frames(2);
    }
};

TEST_F(SlotOverBoardTest, AConsumedDropNeverAlsoDeploys) {
    Connect();
    GiveInventory(kDropInventory);
    MoveSlotOverCell(3, {2, 2});
    LogCapture log;
    Drag(SlotCentre(0), CellCentre({2, 2}));
    Frames(8);
    EXPECT_EQ(CountLines(log, "[AnimalItem] Deploying"), 0);
    EXPECT_TRUE(ServerField()->GetAnimals(0).empty());
    EXPECT_EQ(ServerState("alice")->animals()[3], std::optional<Animal>(Animal(ids::kSheep)));
}

TEST_F(SlotOverBoardTest, ADropBackOnItsOwnSlotDeploysNothing) {
    Connect();
    GiveInventory(kDropInventory);
    MoveSlotOverCell(0, {2, 2});
    LogCapture log;
    Hold(SlotCentre(0), CellCentre({2, 4}));
    gfx::Input::QueuePointerMove(CellCentre({2, 2}));
    Frame();
    Release(CellCentre({2, 2}));
    Frames(8);
    EXPECT_EQ(CountLines(log, "[AnimalItem] Deploying"), 0);
    EXPECT_TRUE(ServerField()->GetAnimals(0).empty());
    EXPECT_EQ(ServerState("alice")->animals()[0], std::optional<Animal>(Animal(ids::kLamb)));
}

TEST_F(MatchViewTest, ASlotPastTheInventoryIsEmptyEverywhere) {
    Connect();
    GiveInventory(kDropInventory);
    for (int32_t i : {-1, 8, 100, std::numeric_limits<int32_t>::max()})
        EXPECT_FALSE(MergeUIManager::EntryAt(LocalState(), i).has_value()) << i;
    // A ninth slot authored on the grid: it shows nothing, highlights nothing, and a drag
    // from it cannot start.
    RectTransform* extra = ui::CreateUiObject("Slot8", grid()->slots[7]->transform().parent());
    auto* slot = extra->gameObject().AddComponent<AnimalSlot>();
    slot->index = 8;
    slot->manager = grid();
    grid()->slots.emplace_back(slot);
    grid()->RefreshGrid();
    grid()->Reconcile();
    grid()->HighlightMergeable(8);
    Frame();
    EXPECT_EQ(grid()->ItemAt(8), nullptr);
    EXPECT_NE(grid()->ItemAt(0), nullptr);
    EXPECT_EQ(grid()->slots[0]->slotImg->color, (gfx::Color{1, 1, 1, 1}));
}

TEST_F(MatchViewTest, CellBordersBelongToTheCellAboveAndRightInServerSpace) {
    Connect(1);
    match::BattleField* field = match::BattleField::Instance();
    ASSERT_NE(field, nullptr);
    // Viewer points of team 1 on the lines x = 0.5, y = -2: server (-0.5, 2).
    const struct {
        Vec3 viewer;
        Vec2Int cell;
    } cases[] = {
        {{0.5f, -2.0f, 0.0f}, {2, 7}},
        {{0.4999f, -2.0001f, 0.0f}, {2, 7}},
        {{0.5001f, -1.9999f, 0.0f}, {1, 6}},
    };
    for (const auto& c : cases) {
        const Vec3 s = gfx::Camera::main()->WorldToScreenPoint(c.viewer);
        const std::optional<Vec2Int> cell = BoardCellUnder(*field, {s.x, s.y}, 1);
        ASSERT_TRUE(cell.has_value());
        EXPECT_EQ(*cell, c.cell) << c.viewer.x << ", " << c.viewer.y;
    }
}

TEST_F(MatchViewTest, ARayThatMeetsTheBoardBehindTheCameraDropsWithoutALog) {
    Connect();
    GiveInventory({Animal(ids::kLamb)});
    // A camera behind the board: every pointer ray meets the plane at a negative distance.
    gfx::Camera::main()->transform().SetPosition({0.0f, -1.61f, 10.0f});
    LogCapture log;
    Drag(SlotCentre(0), {540.0f, 1000.0f});
    Frames(4);
    EXPECT_EQ(CountLines(log, "[AnimalItem]"), 0);
    EXPECT_EQ(ServerState("alice")->animals()[0], std::optional<Animal>(Animal(ids::kLamb)));
    ASSERT_NE(grid()->ItemAt(0), nullptr);
    EXPECT_FLOAT_EQ(grid()->ItemAt(0)->canvasGroup->alpha, 1.0f);
}

TEST(BattleFieldCells, NonFiniteAndHugePointsLieOutsideTheGrid) {
    match::BattleField field;
    field.gridSize = {5, 10};
    field.origin = {-2.5f, -5.0f};
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Vec3 p : {Vec3{nan, 0, 0}, Vec3{0, nan, 0}, Vec3{inf, 0, 0}, Vec3{0, -inf, 0},
                         Vec3{3e9f, 0, 0}, Vec3{0, -3e9f, 0}}) {
        const Vec2Int cell = field.GetGridPosition(p);
        EXPECT_FALSE(field.IsInBounds(cell)) << p.x << ", " << p.y;
        EXPECT_FALSE(field.IsPlayerTerritory(cell, 0));
        EXPECT_FALSE(field.IsPlayerTerritory(cell, 1));
    }
    EXPECT_EQ(field.GetGridPosition({-2.5f, -5.0f, 0.0f}), (Vec2Int{0, 0}));
    EXPECT_EQ(field.GetGridPosition({2.49f, 4.99f, 0.0f}), (Vec2Int{4, 9}));
}

}  // namespace
}  // namespace zoo::presentation::testing
