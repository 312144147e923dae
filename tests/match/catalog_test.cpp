/*
 * Checks the authored animal catalog against the templates, tuning values and bot merge plans that
 * refer to it, then the rules for merging two animals and for looking up entries. The first two
 * tests register the game scene and walk the real content, so an edit to the data alone can make
 * them fail. The later ones fix the merge arithmetic, the error logged for an unknown id, and the
 * single catalog object that outlives scene changes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"
#include "match/animal.h"
#include "match/animal_database.h"
#include "match/catalog_ids.h"
#include "match/game_scene.h"
#include "match/unit_templates.h"

namespace zoo::match {
namespace {

using engine::LogCapture;
using engine::LogLevel;

class CatalogTest : public ::testing::Test {
  protected:
    CatalogTest() : engine(std::make_shared<engine::ManualClock>()) {}
    engine::Engine engine;
};

// The authored content must let every rule of the match happen: every id the code and the bots
// name, every recipe the bots try, every template the catalog and the unit tuning refer to.
TEST_F(CatalogTest, AuthoredCatalogAndTemplatesAreConsistent) {
    RegisterGameScene();
    const auto& entries = AnimalDatabase::Instance()->Entries();
    const UnitTemplateCatalog& units = UnitTemplates();
    // Without these two checks, empty content would let the loops below pass without testing
    // anything.
    ASSERT_FALSE(entries.empty());
    ASSERT_FALSE(units.units.empty());

    for (int32_t id : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) {
        EXPECT_EQ(entries.count(id), 1u) << id;
    }
    for (const auto& [id, entry] : entries) {
        SCOPED_TRACE(entry->assetName);
        EXPECT_GT(entry->power, 0);
        EXPECT_GE(entry->speed, 0.0f);
        ASSERT_FALSE(entry->worldPrefab.empty());
        EXPECT_NE(units.FindUnit(entry->worldPrefab), nullptr) << entry->worldPrefab;
        EXPECT_TRUE(engine::Templates::Has(entry->worldPrefab));
        // A recipe holds ids along with pointers to the entries they name. A null pointer means
        // the id did not resolve, so the id is printed.
        for (const Recipe& r : entry->recipes) {
            EXPECT_NE(r.Input, nullptr) << r.inputId;
            EXPECT_NE(r.Output, nullptr) << r.outputId;
        }
    }
    // Stationary kinds stand still, walking kinds walk; 10 is the bull that changes lanes.
    for (int32_t id : {7, 13, 14, 15}) EXPECT_EQ(entries.at(id)->speed, 0.0f) << id;
    EXPECT_EQ(units.FindUnit(entries.at(10)->worldPrefab)->kind, "bull");
    EXPECT_EQ(units.FindUnit(entries.at(7)->worldPrefab)->kind, "hatchable");
    EXPECT_EQ(units.FindUnit(entries.at(15)->worldPrefab)->kind, "holyCow");
    // A set of levels, so two dragons of the same level count once and three different levels are
    // required. For the spawner, one entry that stands still is enough.
    std::set<LEVEL> dragonTiers;
    bool spawner = false;
    for (const auto& [id, entry] : entries) {
        const UnitTemplateData* t = units.FindUnit(entry->worldPrefab);
        if (t->kind == "dragon") dragonTiers.insert(t->level);
        if (t->kind == "periodicSpawner") spawner = spawner || entry->speed == 0.0f;
    }
    EXPECT_EQ(dragonTiers.size(), 3u);
    EXPECT_TRUE(spawner);
    // Every entry can come into a hand: as a free animal or as some recipe's result.
    std::set<int32_t> obtainable(units.player.starterAnimals.begin(),
                                 units.player.starterAnimals.end());
    // Collects every recipe's output in a single pass, without asking whether its inputs can be
    // obtained.
    for (const auto& [id, entry] : entries)
        for (const Recipe& r : entry->recipes) obtainable.insert(r.outputId);
    for (const auto& [id, entry] : entries) EXPECT_EQ(obtainable.count(id), 1u) << id;

    for (int32_t id : units.player.starterAnimals) EXPECT_EQ(entries.count(id), 1u) << id;
    EXPECT_TRUE(engine::Templates::Has(units.player.defaultEntityPrefab));
    EXPECT_TRUE(engine::Templates::Has(units.player.networkedEmote));
    // Catalog and template references inside the kinds' tuning values.
    for (const auto& [name, t] : units.units) {
        SCOPED_TRACE(name);
        if (!t.poofVFXPrefab.empty()) {
            EXPECT_TRUE(engine::Templates::Has(t.poofVFXPrefab));
        }
        // These keys hold catalog ids, unlike the template names further down. Which keys are
        // present depends on the kind, so a missing one is skipped.
        for (const char* idKey :
             {"levelTwoBull", "sheepData", "levelThreeSheep", "spawnData", "resultAnimalId"}) {
            if (t.tuning.contains(idKey)) {
                EXPECT_EQ(entries.count(t.tuning[idKey].get<int32_t>()), 1u) << idKey;
            }
        }
        for (const char* unitKey : {"resultPrefab", "spawnPrefab"}) {
            if (t.tuning.contains(unitKey)) {
                EXPECT_NE(units.FindUnit(t.tuning[unitKey].get<std::string>()), nullptr);
            }
        }
        for (const char* otherKey : {"milkPrefab", "poofPrefab"}) {
            if (t.tuning.contains(otherKey)) {
                const std::string ref = t.tuning[otherKey].get<std::string>();
                // The name must be in exactly one of the two tables: a sum of 0 means it is
                // unknown, and 2 that it is in both.
                EXPECT_EQ(units.pickups.count(ref) + units.effects.count(ref), 1u) << ref;
            }
        }
    }
}

// Whatever a bot strategy can make from the free animals with its own merges, it either
// deploys or merges further: an id it never plays would block a hand slot for the rest of the
// match (and a tried pair without a recipe would spend a think on nothing).
TEST_F(CatalogTest, EveryAnimalABotCanMakeIsOneItPlays) {
    RegisterGameScene();
    // Each merge is an ordered pair, since the first animal's recipes decide the result. The
    // deployed set lists the ids the strategy puts on the field. Both have to be kept in step with
    // what the bots really do, because nothing here reads them from the bot code.
    struct Plan {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> merges;
        std::set<int32_t> deployed;
    };
    using namespace ids;
    const Plan plans[] = {
        {"goal-driven",
         {{kCapybara, kCapybara},
          {kLamb, kCapybara},
          {kChicEgg, kCapybara},
          {kDairyCow, kDairyCow},
          {kCow, kCow},
          {kChic, kChic},
          {kChicEgg, kChicEgg},
          {kSheep, kSheep},
          {kElderCapybara, kElderCapybara},
          {kCalf, kCalf},
          {kBull, kBull}},
         {kCapybara, kElderCapybara, kLamb, kSheep, kChicEgg, kChic, kRooster, kCalf, kBull,
          kBulldozer, kCow, kHolyCow}},
        {"priority-list",
         {{kLamb, kLamb},
          {kSheep, kSheep},
          {kCapybara, kCapybara},
          {kCalf, kCalf},
          {kBull, kBull},
          {kChicEgg, kChicEgg},
          {kChic, kChic}},
         {kCapybara, kElderCapybara, kLamb, kSheep, kRam, kChicEgg, kChic, kRooster, kCalf, kBull,
          kBulldozer, kCow, kDairyCow, kHolyCow}},
    };
    for (const Plan& plan : plans) {
        SCOPED_TRACE(plan.name);
        std::set<int32_t> made(UnitTemplates().player.starterAnimals.begin(),
                               UnitTemplates().player.starterAnimals.end());
        std::set<int32_t> merged;
        // Repeats the whole list until a pass makes nothing new, because a result may complete a
        // pair listed earlier. It ends once the plan's merges yield no further ids.
        for (bool grew = true; grew;) {
            grew = false;
            for (auto [a, b] : plan.merges) {
                // A pair counts only once both animals can be made. One that never becomes
                // possible is passed over, so its lack of a recipe goes unnoticed.
                if (made.count(a) == 0 || made.count(b) == 0) continue;
                merged.insert(a);
                merged.insert(b);
                const std::optional<Animal> result = Animal(a).Merge(Animal(b));
                ASSERT_TRUE(result.has_value()) << a << "+" << b;
                // The insert has to stand on the left: with grew first, the short circuit would
                // skip it after the first new animal of a pass and the result would be lost.
                grew = made.insert(result->id).second || grew;
            }
        }
        for (int32_t id : made)
            EXPECT_TRUE(plan.deployed.count(id) != 0 || merged.count(id) != 0) << id;
    }
}

TEST_F(CatalogTest, MergeRules) {
    struct Case {
        const char* name;
        Animal a;
        std::optional<Animal> b;
        std::optional<Animal> expected;
    };
    // These repeat the catalog's powers for ids 4, 5 and 6, so changing the data means changing
    // them here too.
    const int32_t p4 = 1, p5 = 3, p6 = 7;  // authored powers of the sheep tiers
    // A 6 on either side absorbs a 4, 5 or 6 without a recipe, and its bonus grows by the other's
    // authored power plus the other's bonus: 4 + 7 + 2 = 13 in the first such case. Other pairs go
    // through the first animal's recipes, and the result starts with a bonus of 0.
    const Case cases[] = {
        {"absent other", Animal(ids::kCapybara), std::nullopt, std::nullopt},
        {"6 absorbs 6", Animal(ids::kRam, 4), Animal(ids::kRam, 2), Animal(ids::kRam, 4 + p6 + 2)},
        {"6 absorbs 4", Animal(ids::kRam, 0), Animal(ids::kLamb, 1), Animal(ids::kRam, p4 + 1)},
        {"5 into 6 keeps the 6's bonus", Animal(ids::kSheep, 3), Animal(ids::kRam, 2),
         Animal(ids::kRam, 2 + p5 + 3)},
        {"4 into 6", Animal(ids::kLamb, 0), Animal(ids::kRam, 5), Animal(ids::kRam, 5 + p4)},
        {"4 and 5 use recipes: none", Animal(ids::kLamb, 2), Animal(ids::kSheep, 1), std::nullopt},
        {"recipe drops both bonuses", Animal(ids::kLamb, 9), Animal(ids::kLamb, 9),
         Animal(ids::kSheep, 0)},
        {"first animal's recipes only", Animal(ids::kLamb), Animal(ids::kCapybara),
         Animal(ids::kElderCapybara, 0)},
        {"reverse order has no recipe", Animal(ids::kCapybara), Animal(ids::kLamb), std::nullopt},
        {"capybara pair", Animal(ids::kCapybara, 3), Animal(ids::kCapybara),
         Animal(ids::kElderCapybara, 0)},
        {"no entry for the first", Animal(99), Animal(ids::kCapybara), std::nullopt},
        {"6 absorbs without recipes", Animal(ids::kRam), Animal(ids::kSheep, 0),
         Animal(ids::kRam, p5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.Merge(c.b), c.expected);
    }
    EXPECT_EQ(Animal(ids::kLamb).TotalPower(), p4);
    EXPECT_EQ(Animal(ids::kRam, 10).TotalPower(), p6 + 10);
}

TEST_F(CatalogTest, MissingIdLogsOncePerLookupAndCountsNoPower) {
    LogCapture log;
    // The bonus of 7 is not counted either: without an entry the total is 0.
    EXPECT_EQ(Animal(42, 7).TotalPower(), 0);
    EXPECT_EQ(log.Count(LogLevel::Error, "Animal with ID 42 not found in database!"), 1);
    // A failed lookup is not remembered, so asking again logs a second error.
    EXPECT_EQ(Animal(42).Definition(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "Animal with ID 42 not found in database!"), 2);
}

TEST_F(CatalogTest, InstanceIsKeptAcrossScenesAndFirstEntryOfAnIdWins) {
    // Both entries share an id but differ in power, so the power read back shows which one was
    // kept. Alpha comes first by name as well as by registration, so the test does not tell which
    // order decides.
    auto first = std::make_shared<AnimalData>();
    first->assetName = "Alpha";
    first->id = 3;
    first->power = 11;
    auto second = std::make_shared<AnimalData>();
    second->assetName = "Beta";
    second->id = 3;
    second->power = 99;
    engine::Resources::Register<AnimalData>("Alpha", first);
    engine::Resources::Register<AnimalData>("Beta", second);

    // The capture must begin before the catalog is first asked for, because the duplicate warning
    // is logged while that catalog is being filled.
    LogCapture log;
    AnimalDatabase* db = AnimalDatabase::Instance();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->gameObject().name(), "AnimalDatabase");
    EXPECT_EQ(db->gameObject().scene(), engine::SceneManager::GetDontDestroyOnLoadScene());
    ASSERT_NE(db->GetAnimalDataById(3), nullptr);
    EXPECT_EQ(db->GetAnimalDataById(3)->power, 11);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Duplicate Animal ID found: 3 in Beta"));

    // A second catalog object removes itself; the kept one answers.
    auto* other = engine::GameObject::Create("Another")->AddComponent<AnimalDatabase>();
    (void)other;
    // Lets the removal of the second catalog take effect. Its pointer must not be used from here
    // on.
    engine.Step(0.0);
    EXPECT_EQ(AnimalDatabase::Instance(), db);
    engine::SceneManager::RegisterScene("Empty", [](engine::Scene&) {});
    // The kept catalog sits in the don't-destroy-on-load scene, so loading another scene must
    // leave the very same object in place, not a rebuilt one.
    engine::SceneManager::LoadScene("Empty");
    engine.Step(0.0);
    EXPECT_EQ(AnimalDatabase::Instance(), db);
}

}  // namespace
}  // namespace zoo::match
