#include "match/game_scene.h"

#include <string>

#include "engine/collider_2d.h"
#include "engine/game_object.h"
#include "engine/rigidbody_2d.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"
#include "match/animal_entity.h"
#include "match/animal_network_transform.h"
#include "match/animal_read_write_functions.h"
#include "match/battle_field.h"
#include "match/game_manager.h"
#include "match/goal_trigger.h"
#include "match/match_manager.h"
#include "match/networked_emote.h"
#include "match/player_api.h"
#include "match/player_controller.h"
#include "match/unit_templates.h"
#include "net/network_identity.h"
#include "net/network_match.h"
#include "net/network_start_position.h"

namespace zoo::match {

namespace {

constexpr float kBoardHalfWidth = 2.5f;
constexpr float kBoardHalfHeight = 5.0f;

void RegisterUnitTemplate(const UnitTemplateData& data) {
    engine::Templates::Register(data.name, [data](engine::GameObject& root) {
        root.AddComponent<net::NetworkIdentity>();
        root.AddComponent<net::NetworkMatch>();
        auto* body = root.AddComponent<engine::Rigidbody2D>();
        body->bodyType = engine::RigidbodyType2D::Dynamic;
        auto* shape = root.AddComponent<engine::CircleCollider2D>();
        shape->isTrigger = true;
        shape->radius = data.colliderRadius;
        auto* unit = root.AddComponent<AnimalEntity>();
        root.AddComponent<AnimalNetworkTransform>();
        unit->level = data.level;
        unit->shouldRegisterOccupancy = data.shouldRegisterOccupancy;
        unit->SpawnAnimation = data.spawnAnimation;
        unit->spawn_sfx = data.spawnSfx;
        unit->poofVFXPrefab = data.poofVFXPrefab;
    });
}

void BuildGameScene(engine::Scene& scene) {
    const UnitTemplateCatalog& authored = UnitTemplates();

    engine::GameObject* roomObject = scene.CreateGameObject("MatchManager");
    auto* room = roomObject->AddComponent<MatchManager>();

    engine::GameObject* rulesObject = scene.CreateGameObject("GameManager");
    rulesObject->AddComponent<net::NetworkIdentity>();
    rulesObject->AddComponent<net::NetworkMatch>();
    auto* rules = rulesObject->AddComponent<GameManager>();
    rules->matchManager = room;
    rules->playerAPI = kPlayerStateTemplate;
    rules->matchTimer = authored.matchTimer;

    engine::GameObject* fieldObject = scene.CreateGameObject("BattleField");
    auto* field = fieldObject->AddComponent<BattleField>();
    field->gridSize = {5, 10};
    field->cellSize = 1.0f;
    field->origin = {-kBoardHalfWidth, -kBoardHalfHeight};

    // Each goal lies just behind the end of the board its team defends.
    for (int32_t team = 0; team < 2; ++team) {
        engine::GameObject* goalObject =
            scene.CreateGameObject(team == 0 ? "GoalTeam0" : "GoalTeam1");
        goalObject->transform().SetPosition(
            {0.0f, team == 0 ? -kBoardHalfHeight - 0.5f : kBoardHalfHeight + 0.5f, 0.0f});
        auto* area = goalObject->AddComponent<engine::BoxCollider2D>();
        area->isTrigger = true;
        area->size = {2.0f * kBoardHalfWidth + 1.0f, 1.0f};
        goalObject->AddComponent<GoalTrigger>()->targetTeam = team;
    }

    for (int32_t team = 0; team < 2; ++team) {
        engine::GameObject* start =
            scene.CreateGameObject(team == 0 ? "StartPosition0" : "StartPosition1");
        start->transform().SetPosition(
            {0.0f, team == 0 ? -kBoardHalfHeight - 1.5f : kBoardHalfHeight + 1.5f, 0.0f});
        start->AddComponent<net::NetworkStartPosition>();
    }
}

}  // namespace

void RegisterGameScene() {
    AnimalReadWriteFunctions::Register();
    AnimalEntity::RegisterNetworkCalls();
    PlayerAPI::RegisterNetworkCalls();
    GameManager::RegisterNetworkCalls();
    PlayerController::RegisterNetworkCalls();

    const UnitTemplateCatalog& authored = UnitTemplates();
    for (const auto& [name, data] : authored.units) RegisterUnitTemplate(data);
    for (const auto& [name, effect] : authored.effects) {
        const float duration = effect.duration;
        engine::Templates::Register(name, [duration](engine::GameObject& root) {
            root.AddComponent<net::NetworkIdentity>();
            root.AddComponent<net::NetworkMatch>();
            root.AddComponent<NetworkedVFX>()->duration = duration;
        });
    }
    const PlayerTemplateData player = authored.player;
    engine::Templates::Register(kPlayerStateTemplate, [player](engine::GameObject& root) {
        root.AddComponent<net::NetworkIdentity>();
        root.AddComponent<net::NetworkMatch>();
        auto* api = root.AddComponent<PlayerAPI>();
        api->starterAnimals = player.starterAnimals;
        api->defaultEntityPrefab = player.defaultEntityPrefab;
        api->networkedEmote = player.networkedEmote;
    });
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
    engine::SceneManager::RegisterScene(kGameSceneName, &BuildGameScene);
}

}  // namespace zoo::match
