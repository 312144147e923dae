/*
 * Checks that the unit template data and the entity classes agree. One test spawns each template
 * in the catalog, looks up the class expected for its kind and compares the level, then follows
 * references from the animal database, an egg, a spawner and a cow to make sure they lead
 * somewhere. The other test feeds the parser inline JSON and expects a kind it does not know to
 * fail the parse.
 */
#include <functional>
#include <map>
#include <typeinfo>

#include "match/animal_database.h"
#include "match/bull_entity.h"
#include "match/capybara_entity.h"
#include "match/cow_entity.h"
#include "match/dragon_entity.h"
#include "match/hatchable_entity.h"
#include "match/hatched_entity.h"
#include "match/holy_cow_entity.h"
#include "match/milk.h"
#include "match/periodic_spawner_entity.h"
#include "match/sheep_entity.h"
#include "match/unit_templates.h"
#include "unit_kind_fixture.h"

namespace zoo::match::testing {
namespace {

// Accepts T and anything derived from it, and returns false for a null pointer.
template <class T>
bool Is(const AnimalEntity* u) {
    return dynamic_cast<const T*>(u) != nullptr;
}

using UnitTemplatesTest = UnitKindTest;

TEST_F(UnitTemplatesTest, EveryAuthoredTemplateCarriesTheClassOfItsKind) {
    // A new kind needs an entry here as well. The plain animal is compared by exact type, because
    // a dynamic_cast to the base class would succeed for every kind and prove nothing.
    const std::map<std::string, std::function<bool(const AnimalEntity*)>> classOf = {
        {"animal", [](const AnimalEntity* u) { return typeid(*u) == typeid(AnimalEntity); }},
        {"bull", &Is<BullEntity>},
        {"capybara", &Is<CapybaraEntity>},
        {"dragon", &Is<DragonEntity>},
        {"sheep", &Is<SheepEntity>},
        {"cow", &Is<CowEntity>},
        {"holyCow", &Is<HolyCowEntity>},
        {"hatchable", &Is<HatchableEntity>},
        {"hatched", &Is<HatchedEntity>},
        {"periodicSpawner", &Is<PeriodicSpawnerEntity>},
    };
    // An empty catalog would skip the loop below and let its checks pass without looking at a
    // unit.
    ASSERT_FALSE(UnitTemplates().units.empty());
    for (const auto& [name, data] : UnitTemplates().units) {
        SCOPED_TRACE(name);
        engine::GameObject* go =
            engine::Instantiate(name, engine::Vec3{}, 0.0f, room->gameObject().scene());
        ASSERT_NE(go, nullptr);
        auto* unit = go->GetComponent<AnimalEntity>();
        ASSERT_NE(unit, nullptr);
        // A kind missing from the map stops the test here with a readable failure; at() on the
        // next line would throw instead.
        ASSERT_EQ(classOf.count(data.kind), 1u);
        EXPECT_TRUE(classOf.at(data.kind)(unit));
        EXPECT_EQ(unit->level, data.level);
        engine::Destroy(go);
    }
    // Every catalog entry's unit template exists, and the authored references resolve.
    for (const auto& [id, entry] : AnimalDatabase::Instance()->Entries()) {
        SCOPED_TRACE(entry->displayName);
        EXPECT_NE(UnitTemplates().FindUnit(entry->worldPrefab), nullptr);
    }
    auto* egg =
        engine::Instantiate("ChicEggUnit", engine::Vec3{}, 0.0f)->GetComponent<HatchableEntity>();
    EXPECT_NE(UnitTemplates().FindUnit(egg->resultPrefab), nullptr);
    EXPECT_NE(AnimalEntity::CatalogEntry(egg->resultAnimalId), nullptr);
    auto* spawner = engine::Instantiate("SpawnerUnit", engine::Vec3{}, 0.0f)
                        ->GetComponent<PeriodicSpawnerEntity>();
    EXPECT_NE(UnitTemplates().FindUnit(spawner->spawnPrefab), nullptr);
    EXPECT_NE(AnimalEntity::CatalogEntry(spawner->spawnData), nullptr);
    auto* cow =
        engine::Instantiate("CowUnitEvolved", engine::Vec3{}, 0.0f)->GetComponent<CowEntity>();
    EXPECT_EQ(cow->milkSpawnCoordinates.size(), 6u);
    EXPECT_TRUE(engine::Templates::Has(cow->milkPrefab));
    auto* milk = engine::Instantiate(cow->milkPrefab, engine::Vec3{}, 0.0f)->GetComponent<Milk>();
    ASSERT_NE(milk, nullptr);
    EXPECT_EQ(milk->healthBuffAmount, 1);
}

TEST(UnitTemplateParseTest, AnUnknownKindRefusesTheWholeFile) {
    std::string error;
    const auto parsed = UnitTemplateCatalog::Parse(
        R"({"templates": [{"name": "X", "kind": "unicorn"}], "player": {}})", error);
    // There must be no value at all, not a catalog that merely lacks X, and the error has to
    // contain the offending kind.
    EXPECT_FALSE(parsed.has_value());
    EXPECT_NE(error.find("unicorn"), std::string::npos);
}

}  // namespace
}  // namespace zoo::match::testing
