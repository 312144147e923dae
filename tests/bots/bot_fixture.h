#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bots/bot_behavior.h"
#include "bots/bot_controller.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/guid.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"
#include "match/animal_database.h"
#include "match/animal_entity.h"
#include "match/battle_field.h"
#include "match/catalog_ids.h"
#include "match/game_manager.h"
#include "match/game_scene.h"
#include "match/match_hooks.h"
#include "match/match_manager.h"
#include "match/player_api.h"
#include "net/memory_transport.h"
#include "net/network_identity.h"
#include "net/network_match.h"
#include "net/network_server.h"

namespace zoo::bots::testing {

/// The hosting layer of a bot room: local test mode, and every "bot_" seat played by a bot.
struct BotHosting : match::MatchHosting {
    bool IsLocalTestMode() const override { return true; }
    void SeatBot(match::PlayerAPI& api, const std::string& uuid) override {
        BotController::Seat(api, uuid);
    }
};

/// One engine on a stepped clock and a server on the in-memory transport, with bots seated by
/// the room rules. Rooms run as in local test mode, so nothing reaches a backend.
class BotRoomTest : public ::testing::Test {
  protected:
    BotRoomTest()
        : clock(std::make_shared<engine::ManualClock>()),
          engine(std::make_unique<engine::Engine>(clock)) {
        engine::Random::Seed(20261227);
        match::MatchHooks::Register(hosting);
        match::RegisterGameScene();
        server = std::make_unique<net::NetworkServer>();
        server->Listen(std::make_unique<net::MemoryServerTransport>(), 0);
    }

    ~BotRoomTest() override {
        match::MatchHooks::Reset();
        server->Shutdown();
        server.reset();
        engine.reset();
    }

    /// Loads a room as the room pool does: its own physics, a fresh id, its objects spawned.
    match::MatchManager* LoadRoom() {
        engine::Scene* scene =
            engine::SceneManager::LoadScene(match::kGameSceneName, engine::LoadSceneMode::Additive,
                                            engine::LocalPhysicsMode::Physics2D);
        EXPECT_NE(scene, nullptr);
        auto* room = scene->FindObjectOfType<match::MatchManager>();
        const engine::Guid id = engine::Guid::NewGuid();
        room->SetMatchGUID(id);
        for (auto* identity : scene->FindObjectsOfType<net::NetworkIdentity>(true)) {
            if (auto* m = identity->gameObject().GetComponent<net::NetworkMatch>()) m->matchId = id;
            server->Spawn(identity->gameObject());
        }
        Frame();
        return room;
    }

    /// Seats both players in join order (the first is team 0); the match starts at once.
    match::MatchManager* StartRoom(const std::string& player0, const std::string& player1) {
        match::MatchManager* room = LoadRoom();
        room->AddPlayer(player0);
        room->AddPlayer(player1);
        return room;
    }

    static match::GameManager* RulesOf(match::MatchManager* room) {
        return room->gameObject().scene()->FindObjectOfType<match::GameManager>();
    }
    static match::BattleField* FieldOf(match::MatchManager* room) {
        return match::BattleField::GetForScene(room->gameObject().scene());
    }
    static match::PlayerAPI* Player(match::MatchManager* room, const std::string& uuid) {
        return match::PlayerAPI::FindInScene(room->gameObject().scene(), uuid);
    }
    static BotController* ControllerOf(match::PlayerAPI* api) {
        return api != nullptr ? api->GetComponent<BotController>() : nullptr;
    }

    void Frame(double seconds = 0.05) { engine->Step(seconds); }

    BotHosting hosting;
    std::shared_ptr<engine::ManualClock> clock;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<net::NetworkServer> server;
};

/// A started room with one bot and a passive opponent, for board scenarios: place units by id,
/// team and cell, set the bot's hand, run one think, read the board and the log.
class BoardTest : public BotRoomTest {
  protected:
    static constexpr const char* kOpponent = "opponent-0001";

    void Seat(const std::string& botId, int32_t botTeam) {
        room = botTeam == 0 ? StartRoom(botId, kOpponent) : StartRoom(kOpponent, botId);
        rules = RulesOf(room);
        field = FieldOf(room);
        bot = Player(room, botId);
        ASSERT_NE(bot, nullptr);
        controller = ControllerOf(bot);
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(controller->behavior, nullptr);
    }

    /// Slot i holds ids[i]; 0 and the slots past the list are empty.
    void Hand(const std::vector<int32_t>& ids) {
        for (int32_t i = 0; i < match::PlayerAPI::kSlotCount; ++i) {
            const int32_t id = i < static_cast<int32_t>(ids.size()) ? ids[i] : 0;
            bot->GiveAnimal(
                i, id != 0 ? std::optional<match::Animal>(match::Animal(id)) : std::nullopt);
        }
    }
    std::vector<int32_t> HandIds() const {
        std::vector<int32_t> out;
        for (const auto& a : bot->animals()) out.push_back(a ? a->id : 0);
        return out;
    }

    /// A unit of the catalog entry on the cell; `speed` overrides the entry's (0 holds the cell).
    match::AnimalEntity* Place(int32_t id, int32_t team, engine::Vec2Int cell,
                               std::optional<float> speed = std::nullopt,
                               std::optional<int32_t> power = std::nullopt) {
        const match::AnimalData* data = match::AnimalDatabase::Instance()->GetAnimalDataById(id);
        EXPECT_NE(data, nullptr) << id;
        if (data == nullptr) return nullptr;
        engine::GameObject* go = engine::Instantiate(
            data->worldPrefab, field->GetWorldPosition(cell), 0.0f, room->gameObject().scene());
        EXPECT_NE(go, nullptr) << data->worldPrefab;
        room->AssignNetworkMatch(*go);
        server->Spawn(*go);
        auto* unit = go->GetComponent<match::AnimalEntity>();
        unit->Setup(id, power.value_or(data->power), speed.value_or(data->speed), team);
        return unit;
    }
    /// Stationary units on each cell (id 13 holds its cell), of the given team.
    void Occupy(const std::vector<engine::Vec2Int>& cells, int32_t team) {
        for (auto c : cells) Place(ids::kCow, team, c);
    }

    /// A unit of the team with that id stands on the cell.
    bool HasUnit(int32_t team, engine::Vec2Int cell, int32_t id) const {
        for (const auto& ref : field->GetAnimals(team)) {
            const match::AnimalEntity* u = ref.get();
            if (u != nullptr && !u->IsDead() && u->animalId == id &&
                field->GetGridPosition(u->transform().position()) == cell)
                return true;
        }
        return false;
    }
    size_t UnitCount(int32_t team) const { return field->GetAnimals(team).size(); }

    void Think() { controller->behavior->ThinkAndAct(*rules); }

    template <class T>
    T* Strategy() {
        return dynamic_cast<T*>(controller->behavior.get());
    }

    engine::LogCapture log;
    match::MatchManager* room = nullptr;
    match::GameManager* rules = nullptr;
    match::BattleField* field = nullptr;
    match::PlayerAPI* bot = nullptr;
    BotController* controller = nullptr;
};

}  // namespace zoo::bots::testing
