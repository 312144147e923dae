// Many bot-against-bot rooms in one server process, stepped at the server's 20 Hz frame rate on
// an injected clock: the simulation cost of one room for one frame, and how many such rooms one
// core keeps at 20 frames per second. The dedicated server is sized by these figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bot_room_setup.h"
#include "bots/bot_controller.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/guid.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "match/battle_field.h"
#include "match/game_manager.h"
#include "match/game_scene.h"
#include "match/match_hooks.h"
#include "match/match_manager.h"
#include "net/memory_transport.h"
#include "net/network_identity.h"
#include "net/network_match.h"
#include "net/network_server.h"

namespace {

using namespace zoo;

constexpr double kFrame = 0.05;          // 20 Hz
constexpr double kWarmUpSeconds = 30.0;  // matches live and boards filled before measuring
constexpr int kMeasuredFrames = 1200;    // 60 s of match time, well inside regulation

void BM_BotRooms(benchmark::State& state) {
    const int roomCount = static_cast<int>(state.range(0));
    engine::Log::SetConsoleEnabled(false);
    auto clock = std::make_shared<engine::ManualClock>();
    engine::Engine engine(clock);
    engine::Random::Seed(20261227);
    bench::BotHosting hosting;
    match::MatchHooks::Register(hosting);
    match::RegisterGameScene();
    net::NetworkServer server;
    server.Listen(std::make_unique<net::MemoryServerTransport>(), 0);

    std::vector<engine::Ref<match::GameManager>> rules;
    std::vector<match::MatchManager*> rooms;
    for (int i = 0; i < roomCount; ++i) rooms.push_back(bench::LoadRoom(server));
    engine.Step(kFrame);
    for (int i = 0; i < roomCount; ++i) {
        rooms[i]->AddPlayer("bot_cowChic_" + std::to_string(i));
        rooms[i]->AddPlayer("bot_sheepCapybara_" + std::to_string(i));
        rules.emplace_back(rooms[i]->gameObject().scene()->FindObjectOfType<match::GameManager>());
    }
    for (int f = 0; f < static_cast<int>(kWarmUpSeconds / kFrame); ++f) engine.Step(kFrame);

    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        engine.Step(kFrame);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    int live = 0, units = 0;
    for (const auto& r : rules) {
        if (r && r->GetIsMatchActive() && !r->isMatchEnded.get()) ++live;
        if (r)
            if (auto* bf = match::BattleField::GetForScene(r->gameObject().scene()))
                units += static_cast<int>(bf->GetAnimals(0).size() + bf->GetAnimals(1).size());
    }
    const double perRoomFrame = seconds / static_cast<double>(state.iterations()) / roomCount;
    state.counters["us_per_room_frame"] = perRoomFrame * 1e6;
    state.counters["rooms_per_core_at_20Hz"] = kFrame / perRoomFrame;
    state.counters["live_rooms_at_end"] = live;
    state.counters["units_per_room_at_end"] = static_cast<double>(units) / roomCount;

    match::MatchHooks::Reset();
    server.Shutdown();
}

BENCHMARK(BM_BotRooms)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Iterations(kMeasuredFrames)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
