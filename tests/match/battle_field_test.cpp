/*
 * Tests the battlefield's grid arithmetic, its set of occupied cells and the lookup that finds a
 * battlefield by scene. Each test loads its boards into a fresh engine driven by a manual clock.
 * Scene unloads and object destruction are followed by an engine step before the tests expect the
 * battlefield to be gone.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "match/battle_field.h"

namespace zoo::match {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::Vec2Int;

class BattleFieldTest : public ::testing::Test {
  protected:
    // Scene registration sits in the body because the engine member must exist first. With this
    // origin the cells (0, 0) to (4, 9) span -2.5 to 2.5 across and -5 to 5 upwards.
    BattleFieldTest() : engine(std::make_shared<engine::ManualClock>()) {
        engine::SceneManager::RegisterScene("Board", [](engine::Scene& scene) {
            auto* field = scene.CreateGameObject("BattleField")->AddComponent<BattleField>();
            field->origin = {-2.5f, -5.0f};
        });
    }
    // Additive loading keeps earlier boards loaded, so a test can hold two at once. The lookup
    // uses the scene just loaded, since the active scene has no battlefield.
    BattleField* LoadBoard() {
        engine::Scene* scene =
            engine::SceneManager::LoadScene("Board", engine::LoadSceneMode::Additive);
        return BattleField::GetForScene(scene);
    }
    engine::Engine engine;
};

TEST_F(BattleFieldTest, CellsTerritoryAndBounds) {
    BattleField* f = LoadBoard();
    ASSERT_NE(f, nullptr);
    struct Case {
        engine::Vec3 world;
        Vec2Int cell;
    };
    // A cell is the offset from the origin rounded down, not towards zero: x = -2.51 lies 0.01
    // left of the origin and must give -1, where truncation would give 0 and place it on the
    // board.
    const Case cells[] = {
        {{-2.5f + 2.0f, -5.0f + 4.999f, 0.0f}, {2, 4}},
        {{-2.5f - 0.01f, -5.0f, 0.0f}, {-1, 0}},
        {{-2.5f + 1.0f, -5.0f + 5.0f, 3.0f}, {1, 5}},  // borders belong above and to the right
        {{2.49f, 4.99f, 0.0f}, {4, 9}},
    };
    for (const Case& c : cells) {
        const Vec2Int got = f->GetGridPosition(c.world);
        EXPECT_EQ(got, c.cell) << got.x << "," << got.y;
    }
    EXPECT_FALSE(f->IsInBounds({-1, 0}));
    // A cell maps to its centre, half a unit in from its corner: -2.5 + 0.5 = -2.0 and -5.0 + 0.5
    // = -4.5.
    EXPECT_EQ(f->GetWorldPosition({0, 0}), engine::Vec3(-2.0f, -4.5f, 0.0f));
    EXPECT_EQ(f->GetGridPosition(f->GetWorldPosition({3, 7})), Vec2Int(3, 7));

    struct Territory {
        Vec2Int cell;
        int team;
        bool owned;
    };
    // Team 0 owns rows 0 to 4 and team 1 rows 5 to 9. Cells off the board and team numbers other
    // than 0 and 1 own nothing.
    const Territory territory[] = {
        {{0, 4}, 0, true},  {{0, 5}, 0, false}, {{0, 5}, 1, true},  {{0, 10}, 1, false},
        {{2, 2}, 2, false}, {{4, 9}, 1, true},  {{5, 0}, 0, false}, {{0, 0}, -1, false},
    };
    for (const Territory& t : territory) {
        EXPECT_EQ(f->IsPlayerTerritory(t.cell, t.team), t.owned)
            << t.cell.x << "," << t.cell.y << " team " << t.team;
    }
}

TEST_F(BattleFieldTest, OccupancyAlwaysLogsAndNotifiesAndClientSyncReplacesSilently) {
    BattleField* f = LoadBoard();
    int changes = 0;
    f->OnOccupancyChanged.Subscribe([&] { ++changes; });
    LogCapture log;
    f->RegisterOccupancy({1, 2});
    f->RegisterOccupancy({1, 2});
    EXPECT_EQ(f->GetOccupiedCells().size(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Info, "[BattleField] Grid (1, 2) blocked. Total occupied: 1"), 2);
    f->UnregisterOccupancy({1, 2});
    EXPECT_FALSE(f->IsOccupied({1, 2}));
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "[BattleField] Grid (1, 2) unblocked. Total occupied: 0"));
    // This cell was never occupied, yet removing it still notifies. Two registrations and two
    // removals make the four changes expected below.
    f->UnregisterOccupancy({3, 3});
    EXPECT_EQ(changes, 4);

    // A sync replaces the whole set rather than adding to it, and subscribers are not notified, so
    // the count stays at four.
    f->SyncOccupiedCells({{0, 1}, {4, 8}});
    EXPECT_TRUE(f->IsOccupied({4, 8}));
    f->SyncOccupiedCells({});
    EXPECT_TRUE(f->GetOccupiedCells().empty());
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[BattleField] Synced 0 occupied cells from server."));
    EXPECT_EQ(changes, 4);
}

TEST_F(BattleFieldTest, RegistryByScene) {
    BattleField* first = LoadBoard();
    // The active scene holds none; with one registered that one answers.
    EXPECT_EQ(BattleField::Instance(), first);
    BattleField* second = LoadBoard();
    EXPECT_NE(first, second);
    // Neither board is in the active scene, and with two registered there is no single one to fall
    // back on, so the answer is null.
    EXPECT_EQ(BattleField::Instance(), nullptr);
    EXPECT_EQ(BattleField::GetForScene(second->gameObject().scene()), second);
    // Team numbers outside 0 and 1 must give zero.
    EXPECT_EQ(first->GetHolyCowCount(-1), 0);
    EXPECT_EQ(first->GetHolyCowCount(2), 0);
    int level = 5;
    first->onNewDragonLevelUpdate[1].Subscribe([&](int32_t l) { level = l; });
    // No dragon has been placed, so the level is -1. The local starts at 5 to prove that the check
    // also raises the event, even when there is nothing to report.
    EXPECT_EQ(first->CheckDragonLevel(1), -1);
    EXPECT_EQ(level, -1);
    engine::SceneManager::UnloadSceneAsync(first->gameObject().scene());
    // The unload takes effect by the end of this step. One battlefield is then left, and the
    // fallback works again.
    engine.Step(0.0);
    EXPECT_EQ(BattleField::Instance(), second);
}

TEST_F(BattleFieldTest, ARememberedLookupFollowsTheSceneAndItsBattlefieldsComingAndGoing) {
    BattleField* first = LoadBoard();
    BattleField* second = LoadBoard();
    engine::Scene* a = first->gameObject().scene();
    engine::Scene* b = second->gameObject().scene();
    // One link is deliberately shared between both scenes: a remembered battlefield may only
    // answer for the scene it was found in.
    BattleField::Link link;
    EXPECT_EQ(BattleField::GetForScene(a, link), first);
    EXPECT_EQ(BattleField::GetForScene(b, link), second);

    engine::Destroy(&second->gameObject());
    EXPECT_EQ(BattleField::GetForScene(b, link), second);  // until the destroy is carried out
    engine.Step(0.0);
    EXPECT_EQ(BattleField::GetForScene(b, link), nullptr);

    auto* replacement = b->CreateGameObject("BattleField")->AddComponent<BattleField>();
    // The null answer just given through this link must not stick once the scene has a battlefield
    // again.
    EXPECT_EQ(BattleField::GetForScene(b, link), replacement);
    EXPECT_EQ(BattleField::GetForScene(a, link), first);
}

}  // namespace
}  // namespace zoo::match
