/*
 * Checks the pools from which VFXManager hands out effect objects. The fixture fills in the
 * manager's fields and runs one frame, after which the pools exist. The tests then request and
 * free copies and look into the lists to see which copy was given and when a pool grew. Wrong
 * batch sizes and kinds without an entry must be logged or answered with null.
 */
#include <gtest/gtest.h>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/templates.h"
#include "presentation/vfx_manager.h"

namespace zoo::presentation::testing {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using Kind = VFXManager::VFX_LIST;

class VFXManagerTest : public ::testing::Test {
  protected:
    // The engine member is constructed before this body runs, so it exists when the templates are
    // registered. The builders are empty because the tests look only at names, order and active
    // state.
    VFXManagerTest() {
        engine::Templates::Register("Regen", [](engine::GameObject&) {});
        engine::Templates::Register("Poof", [](engine::GameObject&) {});
    }
    /// A manager with its entries, through its first frame.
    VFXManager* Make(int32_t batch, std::vector<VFXManager::VFX> entries) {
        auto* go = engine::GameObject::Create("VFXManager");
        auto* m = go->AddComponent<VFXManager>();
        // The batch size and the entries must be set before the first Step, since the tests expect
        // finished pools right after it.
        m->intervalAmount = batch;
        for (auto& e : entries) e.parent = go;
        m->vfxList = std::move(entries);
        engine.Step(0.02);
        return m;
    }
    // Gives the copy's place in the pool of its kind, or -1 if it isn't there. The kind's numeric
    // value selects the list, so that pool must exist.
    static int IndexOf(VFXManager& m, Kind kind, const engine::GameObject* go) {
        const auto& list = m.vfxGOList[static_cast<size_t>(kind)];
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == go) return static_cast<int>(i);
        return -1;
    }

    engine::Engine engine{std::make_shared<engine::ManualClock>()};
};

TEST_F(VFXManagerTest, CopiesGoOutInIndexOrderAndTheLowestFreedComesBackFirst) {
    VFXManager* m = Make(3, {{Kind::POOF, "Poof", {}, 0, 0}});
    ASSERT_EQ(m->vfxGOList[1].size(), 3u);
    std::vector<engine::GameObject*> taken;
    // The third request uses up the first batch of 3 and at once adds another, which makes 6.
    for (int i = 0; i < 3; ++i) taken.push_back(m->RequestVFX(Kind::POOF));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(IndexOf(*m, Kind::POOF, taken[i]), i);
        EXPECT_TRUE(taken[i]->activeSelf());
    }
    // Handing out the last copy made a batch: copies 3 to 5 exist, inactive.
    ASSERT_EQ(m->vfxGOList[1].size(), 6u);
    EXPECT_FALSE(m->vfxGOList[1][3]->activeSelf());
    m->FreeVFX(Kind::POOF, taken[1]);
    EXPECT_FALSE(taken[1]->activeSelf());
    // Freeing copy 1 moves the search back to it, although copies 3 to 5 are free too.
    EXPECT_EQ(m->RequestVFX(Kind::POOF), taken[1]);
    // The next skips the copy still in use and hands out copy 3.
    EXPECT_EQ(IndexOf(*m, Kind::POOF, m->RequestVFX(Kind::POOF)), 3);
}

TEST_F(VFXManagerTest, EntriesInAnyOrderKeepTheirOwnTemplatesAndCursors) {
    // The entries are listed in the reverse of their numeric order, so a pool indexed by list
    // position instead of kind would hand out the wrong template.
    VFXManager* m = Make(2, {{Kind::POOF, "Poof", {}, 0, 0}, {Kind::REGEN, "Regen", {}, 0, 0}});
    engine::GameObject* regen = m->RequestVFX(Kind::REGEN);
    engine::GameObject* poof = m->RequestVFX(Kind::POOF);
    EXPECT_EQ(regen->templateName(), "Regen");
    EXPECT_EQ(poof->templateName(), "Poof");
    EXPECT_EQ(IndexOf(*m, Kind::REGEN, regen), 0);
    EXPECT_EQ(IndexOf(*m, Kind::POOF, poof), 0);
    EXPECT_EQ(IndexOf(*m, Kind::REGEN, m->RequestVFX(Kind::REGEN)), 1);
    // The second request took the last of 2 copies, so this pool grew to 4. The other pool had one
    // of its 2 taken and stays as it was.
    EXPECT_EQ(m->vfxGOList[0].size(), 4u);
    EXPECT_EQ(m->vfxGOList[1].size(), 2u);
}

TEST_F(VFXManagerTest, ABatchBelowOneIsRaisedToOneAndAnUnknownKindGivesNothing) {
    // Must exist before Make, because the error is expected from the manager's first frame.
    LogCapture log;
    VFXManager* m = Make(0, {{Kind::REGEN, "Regen", {}, 0, 0}});
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[VFXManager] intervalAmount 0 is below 1; batches of 1 are used"));
    EXPECT_EQ(m->intervalAmount, 1);
    EXPECT_NE(m->RequestVFX(Kind::REGEN), nullptr);
    EXPECT_NE(m->RequestVFX(Kind::REGEN), nullptr);
    // Starts with 1 copy, and both requests take the last free one and add a batch of 1: 1 + 1 + 1
    // = 3.
    EXPECT_EQ(m->vfxGOList[0].size(), 3u);
    EXPECT_EQ(m->RequestVFX(Kind::POOF), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[VFXManager] No pool for effect kind 1"));
}

TEST_F(VFXManagerTest, WithoutEntriesNoPoolIsBuilt) {
    VFXManager* m = Make(3, {});
    EXPECT_TRUE(m->vfxGOList.empty());
    // Without pools a request must return null and not index into the empty list.
    EXPECT_EQ(m->RequestVFX(Kind::REGEN), nullptr);
}

}  // namespace
}  // namespace zoo::presentation::testing
