/*
 * Builds the match scene in code and registers the templates that the match creates objects from.
 * RegisterGameScene is the entry point: it registers the network calls, then a builder for each
 * authored unit, pickup and effect and for the player objects, and finally hands BuildGameScene to
 * the scene manager. The builders are stored functions that run later, once per created object, so
 * they carry their own copies of the authored data. The scene itself holds the room, the rules,
 * the board, two goals and two start positions.
 */
#include "match/game_scene.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/collider_2d.h"
#include "engine/game_object.h"
#include "engine/rigidbody_2d.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"
#include "match/animal_entity.h"
#include "match/animal_network_transform.h"
#include "match/battle_field.h"
#include "match/bull_entity.h"
#include "match/capybara_entity.h"
#include "match/cow_entity.h"
#include "match/dragon_entity.h"
#include "match/game_manager.h"
#include "match/goal_trigger.h"
#include "match/hatchable_entity.h"
#include "match/hatched_entity.h"
#include "match/holy_cow_entity.h"
#include "match/match_hooks.h"
#include "match/match_manager.h"
#include "match/milk.h"
#include "match/networked_emote.h"
#include "match/periodic_spawner_entity.h"
#include "match/player_api.h"
#include "match/player_controller.h"
#include "match/sheep_entity.h"
#include "match/unit_templates.h"
#include "net/network_identity.h"
#include "net/network_match.h"
#include "net/network_start_position.h"

namespace zoo::match {

namespace {

// Half the board's extent in world units. These agree with the 5 by 10 grid of 1.0 cells set in
// BuildGameScene, so a change to one needs the other.
constexpr float kBoardHalfWidth = 2.5f;
constexpr float kBoardHalfHeight = 5.0f;

// Reads a list of [x, y] pairs: [[0,1],[1,0]] gives two offsets. A missing key gives an empty
// list, while a pair with fewer than two entries throws from at().
std::vector<engine::Vec2Int> Offsets(const nlohmann::json& tuning, const char* key) {
    std::vector<engine::Vec2Int> out;
    for (const auto& pair : tuning.value(key, nlohmann::json::array()))
        out.push_back({pair.at(0).get<int>(), pair.at(1).get<int>()});
    return out;
}

/// A bar under the unit: the returned parent holds the part scaled to show progress.
engine::GameObject* AddLoadingBar(engine::GameObject& root,
                                  engine::Ref<engine::GameObject>& pivot) {
    engine::GameObject* bar = engine::GameObject::Create("LoadingBar", &root.transform());
    bar->transform().SetLocalPosition({0.0f, -0.45f, 0.0f});
    // The pivot goes out through the reference parameter and the bar through the return value, so
    // one call fills both of the unit's bar fields.
    pivot = engine::GameObject::Create("Pivot", &bar->transform());
    return bar;
}

/// The unit component of the template's kind, with the kind's authored values.
AnimalEntity* AddUnitOfKind(engine::GameObject& root, const UnitTemplateData& data) {
    // The second argument of each value() call applies when the key is absent. A key that is
    // present with an unfitting type throws instead of falling back.
    const nlohmann::json& t = data.tuning;
    if (data.kind == "bull") {
        auto* u = root.AddComponent<BullEntity>();
        u->laneTimer = t.value("laneTimer", 0.0f);
        u->laneChangeSpeed = t.value("laneChangeSpeed", 2.0f);
        u->levelTwoBull = t.value("levelTwoBull", 0);
        return u;
    }
    if (data.kind == "capybara") {
        auto* u = root.AddComponent<CapybaraEntity>();
        u->healInterval = t.value("healInterval", 1.5f);
        u->loadingBarParent = AddLoadingBar(root, u->loadingBarPivot);
        return u;
    }
    if (data.kind == "dragon") {
        auto* u = root.AddComponent<DragonEntity>();
        // The fallback 0 turns the sheep matchup off, because DragonEntity ignores a sheepData of
        // 0.
        u->sheepData = t.value("sheepData", 0);
        return u;
    }
    if (data.kind == "sheep") {
        auto* u = root.AddComponent<SheepEntity>();
        u->levelThreeSheep = t.value("levelThreeSheep", 0);
        u->speedIncrease = t.value("speedIncrease", 1.5f);
        return u;
    }
    if (data.kind == "cow") {
        auto* u = root.AddComponent<CowEntity>();
        u->spawnInterval = t.value("spawnInterval", 5.0f);
        u->milkPrefab = t.value("milkPrefab", "");
        u->additionalLives = t.value("additionalLives", 0);
        // Without the key the list is empty, so the cow has no offsets for its milk.
        u->milkSpawnCoordinates = Offsets(t, "milkSpawnCoordinates");
        u->loadingBarParent = AddLoadingBar(root, u->loadingBarPivot);
        return u;
    }
    if (data.kind == "holyCow") {
        auto* u = root.AddComponent<HolyCowEntity>();
        u->milkPrefab = t.value("milkPrefab", "");
        u->milkSpawnCoordinates = Offsets(t, "milkSpawnCoordinates");
        return u;
    }
    if (data.kind == "hatchable") {
        auto* u = root.AddComponent<HatchableEntity>();
        u->baseHealth = t.value("baseHealth", 1);
        u->hatchDuration = t.value("hatchDuration", 5.0f);
        u->resultPrefab = t.value("resultPrefab", "");
        u->resultAnimalId = t.value("resultAnimalId", 0);
        u->spawnCount = t.value("spawnCount", 1);
        u->spawnInterval = t.value("spawnInterval", 0.5f);
        u->poofPrefab = t.value("poofPrefab", "");
        u->loadingBarParent = AddLoadingBar(root, u->loadingBarPivot);
        return u;
    }
    if (data.kind == "hatched") {
        auto* u = root.AddComponent<HatchedEntity>();
        u->postHatchAnimationName = t.value("postHatchAnimationName", "");
        u->animationTimer = t.value("animationTimer", 999.0f);
        return u;
    }
    if (data.kind == "periodicSpawner") {
        auto* u = root.AddComponent<PeriodicSpawnerEntity>();
        u->spawnInterval = t.value("spawnInterval", 5.0f);
        u->spawnPrefab = t.value("spawnPrefab", "");
        u->spawnData = t.value("spawnData", 0);
        u->baseTimerReduction = t.value("baseTimerReduction", 0.0f);
        u->TimerReductionInterval = t.value("TimerReductionInterval", 0.0f);
        u->multipleSpawnInterval = t.value("multipleSpawnInterval", 0.0f);
        u->loadingBarParent = AddLoadingBar(root, u->loadingBarPivot);
        return u;
    }
    // A kind that matches none of the names above, including a misspelt one, becomes a plain
    // AnimalEntity without an error, and its tuning is not read.
    return root.AddComponent<AnimalEntity>();
}

void RegisterPickupTemplate(const PickupTemplateData& data) {
    // The lambda captures data by value, because it runs whenever a pickup is created, long after
    // the reference passed in here may have ended.
    engine::Templates::Register(data.name, [data](engine::GameObject& root) {
        root.AddComponent<net::NetworkIdentity>();
        root.AddComponent<net::NetworkMatch>();
        auto* shape = root.AddComponent<engine::CircleCollider2D>();
        // As a trigger the shape reports overlaps without pushing other bodies away.
        shape->isTrigger = true;
        shape->radius = data.colliderRadius;
        auto* milk = root.AddComponent<Milk>();
        milk->healthBuffAmount = data.healthBuffAmount;
        milk->multiplierParent = engine::GameObject::Create("Multiplier", &root.transform());
        // The view is built last, when the pickup already has its buff amount and its multiplier
        // object.
        MatchHooks::Presentation().BuildPickupView(root, *milk);
    });
}

void RegisterUnitTemplate(const UnitTemplateData& data) {
    // Like the pickup builder, this one keeps its own copy of the authored data for later use.
    engine::Templates::Register(data.name, [data](engine::GameObject& root) {
        root.AddComponent<net::NetworkIdentity>();
        root.AddComponent<net::NetworkMatch>();
        auto* body = root.AddComponent<engine::Rigidbody2D>();
        body->bodyType = engine::RigidbodyType2D::Dynamic;
        auto* shape = root.AddComponent<engine::CircleCollider2D>();
        shape->isTrigger = true;
        shape->radius = data.colliderRadius;
        // The kind decides the component type and its special values; the fields set below are
        // shared by every kind and go through the base pointer.
        AnimalEntity* unit = AddUnitOfKind(root, data);
        root.AddComponent<AnimalNetworkTransform>();
        unit->animalId = data.animalId;
        unit->level = data.level;
        unit->shouldRegisterOccupancy = data.shouldRegisterOccupancy;
        unit->SpawnAnimation = data.spawnAnimation;
        unit->spawn_sfx = data.spawnSfx;
        unit->poofVFXPrefab = data.poofVFXPrefab;
        // Runs after the fields are filled, so the view code can read the finished unit as well as
        // the authored data.
        MatchHooks::Presentation().BuildUnitView(root, *unit, data);
    });
}

}  // namespace

void BuildGameScene(engine::Scene& scene) {
    const UnitTemplateCatalog& authored = UnitTemplates();

    engine::GameObject* roomObject = scene.CreateGameObject("MatchManager");
    auto* room = roomObject->AddComponent<MatchManager>();

    engine::GameObject* rulesObject = scene.CreateGameObject("GameManager");
    rulesObject->AddComponent<net::NetworkIdentity>();
    rulesObject->AddComponent<net::NetworkMatch>();
    auto* rules = rulesObject->AddComponent<GameManager>();
    // GameManager::Start gives up when this link is null, and then the joined and reconnected
    // events would not reach the rules.
    rules->matchManager = room;
    // This must be the name RegisterGameScene registers, since the rules create a player's object
    // by looking it up.
    rules->playerAPI = kPlayerStateTemplate;
    // Replaces the 180 s default. The rules copy it into their precise countdown on the first
    // active frame.
    rules->matchTimer = authored.matchTimer;

    engine::GameObject* fieldObject = scene.CreateGameObject("BattleField");
    auto* field = fieldObject->AddComponent<BattleField>();
    field->gridSize = {5, 10};
    field->cellSize = 1.0f;
    // The grid starts at the lower left corner, so with 5 by 10 cells the board spans x from -2.5
    // to 2.5 and y from -5 to 5 around the world's centre.
    field->origin = {-kBoardHalfWidth, -kBoardHalfHeight};

    // Each goal lies just behind the end of the board its team defends.
    for (int32_t team = 0; team < 2; ++team) {
        engine::GameObject* goalObject =
            scene.CreateGameObject(team == 0 ? "GoalTeam0" : "GoalTeam1");
        // The centre sits half a unit past the edge and the area is 1 high, so team 0's goal
        // covers y from -6 to -5 and team 1's from 5 to 6.
        goalObject->transform().SetPosition(
            {0.0f, team == 0 ? -kBoardHalfHeight - 0.5f : kBoardHalfHeight + 0.5f, 0.0f});
        auto* area = goalObject->AddComponent<engine::BoxCollider2D>();
        area->isTrigger = true;
        // The width is 2 x 2.5 + 1 = 6, which reaches half a unit past the board on both sides, so
        // a unit in an outer lane still meets the goal.
        area->size = {2.0f * kBoardHalfWidth + 1.0f, 1.0f};
        goalObject->AddComponent<GoalTrigger>()->targetTeam = team;
    }

    for (int32_t team = 0; team < 2; ++team) {
        engine::GameObject* start =
            scene.CreateGameObject(team == 0 ? "StartPosition0" : "StartPosition1");
        // At y -6.5 and 6.5 the start positions lie half a unit beyond the outer edges of the
        // goals.
        start->transform().SetPosition(
            {0.0f, team == 0 ? -kBoardHalfHeight - 1.5f : kBoardHalfHeight + 1.5f, 0.0f});
        start->AddComponent<net::NetworkStartPosition>();
    }
}

// Has to run before the scene is loaded or a template is instantiated, because both are looked up
// by the names registered here.
void RegisterGameScene() {
    AnimalEntity::RegisterNetworkCalls();
    PlayerAPI::RegisterNetworkCalls();
    GameManager::RegisterNetworkCalls();
    PlayerController::RegisterNetworkCalls();
    CapybaraEntity::RegisterNetworkCalls();
    CowEntity::RegisterNetworkCalls();
    HatchableEntity::RegisterNetworkCalls();
    HatchedEntity::RegisterNetworkCalls();
    PeriodicSpawnerEntity::RegisterNetworkCalls();
    Milk::RegisterNetworkCalls();

    const UnitTemplateCatalog& authored = UnitTemplates();
    // Units and pickups are registered under the name inside their data, effects further down
    // under their map key.
    for (const auto& [name, data] : authored.units) RegisterUnitTemplate(data);
    for (const auto& [name, pickup] : authored.pickups) RegisterPickupTemplate(pickup);
    for (const auto& [name, authoredEffect] : authored.effects) {
        // A named copy gives the lambda its own value to capture, so the builder does not depend
        // on the catalog entry.
        const EffectTemplateData effect = authoredEffect;
        engine::Templates::Register(name, [effect](engine::GameObject& root) {
            root.AddComponent<net::NetworkIdentity>();
            root.AddComponent<net::NetworkMatch>();
            root.AddComponent<NetworkedVFX>()->duration = effect.duration;
            MatchHooks::Presentation().BuildEffectView(root, effect);
        });
    }
    const PlayerTemplateData player = authored.player;
    engine::Templates::Register(kPlayerStateTemplate, [player](engine::GameObject& root) {
        root.AddComponent<net::NetworkIdentity>();
        root.AddComponent<net::NetworkMatch>();
        auto* api = root.AddComponent<PlayerAPI>();
        // These values are the same for every player; the uuid and the team are set by the rules
        // on the created object before it is spawned.
        api->starterAnimals = player.starterAnimals;
        api->defaultEntityPrefab = player.defaultEntityPrefab;
        api->networkedEmote = player.networkedEmote;
    });
    // An empty name means no emote is authored, so nothing is registered for it.
    if (!player.networkedEmote.empty()) {
        engine::Templates::Register(player.networkedEmote, [](engine::GameObject& root) {
            root.AddComponent<net::NetworkIdentity>();
            root.AddComponent<net::NetworkMatch>();
            root.AddComponent<NetworkedEmote>();
        });
    }
    engine::Templates::Register(kPlayerControllerTemplate, [](engine::GameObject& root) {
        root.AddComponent<net::NetworkIdentity>();
        root.AddComponent<net::NetworkMatch>();
        root.AddComponent<PlayerController>();
    });
    // Passes the function itself: nothing is built here, and the scene manager can call it for
    // each load of the scene.
    engine::SceneManager::RegisterScene(kGameSceneName, &BuildGameScene);
}

}  // namespace zoo::match
