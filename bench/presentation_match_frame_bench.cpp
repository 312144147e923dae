// One client frame of a running match as the player sees it: the client's view of the game
// scene with a full board (30 units of both teams with power labels, progress bars and buff
// effects, milk pickups), the merge grid's eight widgets and the head-up display, updated and
// drawn by the software renderer into a 1080 x 1920 target at 120 frames per second. The
// client talks to a server room in the same process over the in-memory transport, so a frame
// also carries that room's work. Figures only; nothing here asserts on time.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/guid.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"
#include "engine/transform.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "gfx/screen.h"
#include "match/animal_entity.h"
#include "match/battle_field.h"
#include "match/catalog_ids.h"
#include "match/game_scene.h"
#include "match/match_hooks.h"
#include "match/match_manager.h"
#include "match/milk.h"
#include "match/player_api.h"
#include "match/player_controller.h"
#include "net/memory_transport.h"
#include "net/network_client.h"
#include "net/network_connection.h"
#include "net/network_identity.h"
#include "net/network_match.h"
#include "net/network_server.h"
#include "presentation/client_presentation.h"
#include "presentation/game_view.h"
#include "presentation/join_game_scene.h"
#include "presentation/merge_ui_manager.h"
#include "ui/ui_renderer.h"

namespace {

using namespace zoo;
using engine::Vec2Int;
namespace ids = match::ids;

/// Local test mode: no backend is asked for anything.
struct LocalHosting : match::MatchHosting {
    bool IsLocalTestMode() const override { return true; }
};

class Stage {
  public:
    explicit Stage(bool draw) {
        engine::Log::SetConsoleEnabled(false);
        engine::Random::Seed(7);
        gfx::Screen::SetSize(1080, 1920);
        if (draw) {
            display = gfx::Display::CreateHeadless(1080, 1920);
            display->Attach(engine);
            ui::UiRenderer::Attach(*display);
        }
        match::MatchHooks::Register(hosting);
        presentation::SetUpMatchPresentation();
        engine::SceneManager::RegisterScene(match::kGameSceneName, &match::BuildGameScene);
        server.Listen(std::make_unique<net::MemoryServerTransport>(), 0);
        LoadRoom();
        presentation::RegisterClientGameScene();
        Connect();
        // Past the start sequence, with a full grid and a full board.
        Run(8.0);
        FillBoard();
        Run(1.0);
    }
    ~Stage() {
        client.Disconnect();
        server.Shutdown();
        match::MatchHooks::Reset();
    }

    void Step() { engine.Step(1.0 / 120.0); }
    void Run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 120); ++i) Step();
    }

  private:
    void LoadRoom() {
        engine::Scene* scene =
            engine::SceneManager::LoadScene(match::kGameSceneName, engine::LoadSceneMode::Additive,
                                            engine::LocalPhysicsMode::Physics2D);
        room = scene->FindObjectOfType<match::MatchManager>();
        const engine::Guid id = engine::Guid::NewGuid();
        room->SetMatchGUID(id);
        for (auto* identity : scene->FindObjectsOfType<net::NetworkIdentity>(true)) {
            if (auto* m = identity->gameObject().GetComponent<net::NetworkMatch>()) m->matchId = id;
            server.Spawn(identity->gameObject());
        }
        field = match::BattleField::GetForScene(scene);
    }

    void Connect() {
        loaded = engine::SceneManager::sceneLoaded().Subscribe(
            [](engine::Scene& scene, engine::LoadSceneMode) {
                if (scene.FindObjectOfType<presentation::MergeUIManager>(true) != nullptr)
                    engine::SceneManager::SetActiveScene(&scene);
            });
        server.onAddPlayer = [this](net::NetworkConnectionToClient& conn) {
            engine::GameObject* go = engine::Instantiate(
                match::kPlayerControllerTemplate, engine::Vec3{}, 0.0f, room->gameObject().scene());
            room->AssignNetworkMatch(*go);
            go->GetComponent<match::PlayerController>()->playerUuid = "local_bench";
            server.AddPlayerForConnection(conn, *go);
            room->AddPlayer("local_bench");
            room->AddPlayer("local_opponent");
        };
        presentation::testing::JoinGameSceneOnConnect(client);
        client.Connect(std::make_unique<net::MemoryClientTransport>(), "127.0.0.1", server.port(),
                       false);
        for (int i = 0; i < 2000; ++i) {
            Step();
            match::PlayerController* local = match::PlayerController::Instance();
            if (local != nullptr && local->clientAPI) break;
        }
        engine::SceneManager::sceneLoaded().Unsubscribe(loaded);
    }

    match::AnimalEntity* Place(const std::string& prefab, Vec2Int cell, int32_t id, int32_t power,
                               int32_t team, float speed) {
        engine::GameObject* go = engine::Instantiate(prefab, field->GetWorldPosition(cell), 0.0f,
                                                     room->gameObject().scene());
        room->AssignNetworkMatch(*go);
        server.Spawn(*go);
        auto* unit = go->GetComponent<match::AnimalEntity>();
        unit->Setup(id, power, speed, team);
        return unit;
    }

    /// 15 units a team, on that team's half; the walkers creep so slowly that nothing meets
    /// during a run, yet their positions change every frame.
    void FillBoard() {
        match::PlayerAPI* api = nullptr;
        for (match::PlayerAPI* p : match::PlayerAPI::InstancesInScene(room->gameObject().scene()))
            if (p->playerUuid.get() == "local_bench") api = p;
        const int32_t grid[] = {ids::kLamb, ids::kCapybara, ids::kCow,  ids::kChicEgg,
                                ids::kCalf, ids::kSheep,    ids::kBull, ids::kSheepBarn};
        for (int32_t i = 0; i < match::PlayerAPI::kSlotCount; ++i)
            api->GiveAnimal(i, match::Animal(grid[i]));
        for (int32_t team = 0; team < 2; ++team) {
            const int base = team == 0 ? 0 : 5;
            int placed = 0;
            for (int row = 0; row < 5 && placed < 15; ++row) {
                for (int column = 0; column < 5 && placed < 15; ++column, ++placed) {
                    const Vec2Int cell{column, base + row};
                    match::AnimalEntity* unit = nullptr;
                    // Cows keep their progress bars and milk going; nothing else is produced,
                    // so the board stays this full however long the run.
                    if (placed % 5 == 0 || placed % 5 == 2)
                        unit = Place("CowUnit", cell, ids::kCow, 3, team, 0.0f);
                    else if (placed % 5 == 1)
                        unit = Place("CapybaraUnit", cell, ids::kCapybara, 2, team, 0.002f);
                    else
                        unit = Place("AnimalUnit", cell, ids::kCalf, 4, team, 0.002f);
                    if (placed % 3 == 0) unit->milkBuffCount = 1;
                    if (placed % 4 == 0) unit->hasHolyCowBuff = true;
                }
            }
        }
    }

    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    LocalHosting hosting;
    net::NetworkServer server;
    net::NetworkClient client;
    std::unique_ptr<gfx::Display> display;
    match::MatchManager* room = nullptr;
    match::BattleField* field = nullptr;
    engine::EventToken loaded = 0;
};

/// Eight seconds of play: the match (three minutes) is still running at the last frame.
constexpr int kFrames = 1000;

/// Update, layout and draw of one frame of the running match.
void BM_MatchFrame(benchmark::State& state) {
    Stage stage(true);
    for (auto _ : state) stage.Step();
}
BENCHMARK(BM_MatchFrame)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

/// The same frames without rasterising: the update of the views, the UI and the in-process room.
void BM_MatchFrameWithoutDrawing(benchmark::State& state) {
    Stage stage(false);
    for (auto _ : state) stage.Step();
}
BENCHMARK(BM_MatchFrameWithoutDrawing)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
