/*
 * Guards the committed placeholder assets in two ways. One test runs the generator into a scratch
 * folder and compares its output with the committed tree, walking the paths listed in the fresh
 * manifest. The other reads only committed files and checks that the manifest covers the animal
 * catalog, the sound keys and the music types.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/resources.h"
#include "generator.h"
#include "gfx/image.h"
#include "screenshot_compare.h"

namespace zoo::gfx {
namespace {

// Reads in binary mode, so line endings are not translated and comparisons are exact. A file that
// cannot be opened yields an empty string.
std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetGenTest, TheCommittedPlaceholdersAreWhatTheGeneratorMakes) {
    const auto committed = engine::Resources::AssetsRoot();
    // Private to this process: other builds on the machine run this test at the same time.
    const auto fresh = std::filesystem::path(::testing::TempDir()) /
                       ("assetgen_check-" + std::to_string(::getpid()));
    // Process ids get reused and a failed ASSERT skips the cleanup at the end, so an old folder
    // may still be here.
    std::filesystem::remove_all(fresh);
    ASSERT_TRUE(assetgen::GenerateAssets(committed / "animals.json", fresh));

    EXPECT_EQ(Bytes(fresh / "manifest.json"), Bytes(committed / "manifest.json"))
        << "run zoo_assetgen assets/animals.json assets";
    auto manifest = nlohmann::json::parse(Bytes(fresh / "manifest.json"));
    EXPECT_TRUE(manifest["placeholder"].get<bool>());
    // Sprites are compared as decoded pixels with zero tolerance, so a different PNG encoding of
    // the same picture still passes. Sounds and music below must match byte for byte.
    for (const auto& sprite : manifest["sprites"]) {
        const std::string path = sprite["path"];
        auto made = Image::Load(fresh / path);
        auto kept = Image::Load(committed / path);
        ASSERT_TRUE(made && kept) << path;
        EXPECT_TRUE(testing::CompareImages(*made, *kept,
                                           "assetgen_" + sprite["name"].get<std::string>(), 0, 0.0))
            << path;
    }
    for (const char* list : {"sounds", "music"})
        for (const auto& sound : manifest[list]) {
            const std::string path = sound["path"];
            EXPECT_EQ(Bytes(fresh / path), Bytes(committed / path)) << path;
        }
    std::filesystem::remove_all(fresh);
}

TEST(AssetGenTest, EveryAnimalOfTheCatalogAndEverySoundKeyHasAnAsset) {
    auto manifest = nlohmann::json::parse(Bytes(engine::Resources::AssetsRoot() / "manifest.json"));
    auto catalog =
        nlohmann::json::parse(Bytes(engine::Resources::AssetsRoot() / "animals.json"))["animals"];
    std::set<std::string> sprites, keys, musicTypes;
    for (const auto& s : manifest["sprites"]) sprites.insert(s["name"].get<std::string>());
    for (const auto& s : manifest["sounds"]) keys.insert(s["key"].get<std::string>());
    for (const auto& s : manifest["music"]) musicTypes.insert(s["type"].get<std::string>());
    // Sprites and sound keys are checked in one direction, so extra entries are allowed. The music
    // types must match the set exactly.
    for (const auto& animal : catalog)
        EXPECT_TRUE(sprites.count(animal["asset"])) << animal["asset"];
    for (const char* key : {"Deploy", "Fight1", "Fight2", "Fight3", "Win", "Lose"})
        EXPECT_TRUE(keys.count(key)) << key;
    EXPECT_EQ(musicTypes, (std::set<std::string>{"AMBIENT", "ACTION", "MENU"}));
}

}  // namespace
}  // namespace zoo::gfx
