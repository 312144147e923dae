/*
 * Registers the manifest's assets in a new engine, then loads a sprite and a sound by name and
 * checks the clip lists that the registration returns.
 */
#include "presentation/asset_manifest.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/resources.h"
#include "gfx/sprite.h"

namespace zoo::presentation {
namespace {

TEST(AssetManifestTest, RegistersTheSpritesAndGivesTheSoundsByKeyAndType) {
    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    ManifestAudio audio = RegisterManifestAssets();
    auto cow = engine::Resources::Load<gfx::Sprite>("Cow");
    ASSERT_TRUE(cow);
    EXPECT_FLOAT_EQ(cow->worldSize().x, 1.0f);  // one board cell
    // A set ignores order and repeats, so this compares which keys exist and not how many entries
    // there are.
    std::set<std::string> keys;
    for (const auto& common : audio.common) {
        keys.insert(common.Key());
        EXPECT_GT(common.Clip()->length(), 0.0f) << common.Key();
    }
    EXPECT_EQ(keys, (std::set<std::string>{"Deploy", "Fight1", "Fight2", "Fight3", "Win", "Lose"}));
    EXPECT_FALSE(audio.ambient.empty());
    EXPECT_FALSE(audio.action.empty());
    EXPECT_FALSE(audio.menu.empty());
    // Comparing shared pointers compares addresses: the registry must hand out the very clip in
    // the list, and "Deploy" must be the first entry.
    EXPECT_EQ(engine::Resources::Load<audio::AudioClip>("Deploy"), audio.common.front().Clip());
}

}  // namespace
}  // namespace zoo::presentation
