// Many bot-against-bot rooms in one server process at the server's own frame structure: 1/120 s
// frames, the engine's 0.02 s fixed step, each room stepping its physics by 0.05 s from its
// FixedUpdate. Reports the CPU one room costs per second of match time, how many such rooms one
// core holds at 120 frames per second, and the heap one room holds. The dedicated server is
// sized by these figures.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <unistd.h>

#include <ctime>
#include <fstream>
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
#include "engine/time.h"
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

constexpr int kFrameRate = 120;
constexpr double kFrame = 1.0 / kFrameRate;
constexpr float kFixedStep = 0.02f;
constexpr double kWarmUpSeconds = 30.0;           // matches live and boards filled before measuring
constexpr int kMeasuredFrames = 10 * kFrameRate;  // 10 s of match time, well inside regulation

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double HeapBytesInUse() {
    return static_cast<double>(mallinfo2().uordblks);
}

// Resident pages of the whole process, heap and mappings alike: what a room costs the machine.
double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    double size = 0.0, resident = 0.0;
    statm >> size >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void BM_BotRooms(benchmark::State& state) {
    const int roomCount = static_cast<int>(state.range(0));
    engine::Log::SetConsoleEnabled(false);
    auto clock = std::make_shared<engine::ManualClock>();
    engine::Engine engine(clock);
    engine::Time::SetFixedDeltaTime(kFixedStep);
    engine::Random::Seed(20261227);
    bench::BotHosting hosting;
    match::MatchHooks::Register(hosting);
    match::RegisterGameScene();
    net::NetworkServer server;
    server.Listen(std::make_unique<net::MemoryServerTransport>(), 0);

    // Pages an earlier size freed would be reused without showing in the resident growth.
    malloc_trim(0);
    const double heapBefore = HeapBytesInUse();
    const double residentBefore = ResidentBytes();
    std::vector<engine::Ref<match::GameManager>> rules;
    std::vector<match::MatchManager*> rooms;
    for (int i = 0; i < roomCount; ++i) rooms.push_back(bench::LoadRoom(server));
    engine.Step(kFrame);
    for (int i = 0; i < roomCount; ++i) {
        rooms[i]->AddPlayer("bot_cowChic_" + std::to_string(i));
        rooms[i]->AddPlayer("bot_sheepCapybara_" + std::to_string(i));
        rules.emplace_back(rooms[i]->gameObject().scene()->FindObjectOfType<match::GameManager>());
    }
    engine.StepFrames(static_cast<int>(kWarmUpSeconds * kFrameRate), kFrame);
    const double heapPerRoom = (HeapBytesInUse() - heapBefore) / roomCount;
    const double residentPerRoom = (ResidentBytes() - residentBefore) / roomCount;

    double cpu = 0.0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        engine.Step(kFrame);
        cpu += ThreadCpuSeconds() - start;
    }

    int live = 0, units = 0;
    for (const auto& r : rules) {
        if (r && r->GetIsMatchActive() && !r->isMatchEnded.get()) ++live;
        if (r)
            if (auto* bf = match::BattleField::GetForScene(r->gameObject().scene()))
                units += static_cast<int>(bf->GetAnimals(0).size() + bf->GetAnimals(1).size());
    }
    const double frames = static_cast<double>(state.iterations());
    const double cpuPerRoomSecond = cpu / (frames * kFrame) / roomCount;
    state.counters["ms_per_room_second"] = cpuPerRoomSecond * 1e3;
    state.counters["rooms_per_core_at_120Hz"] = 1.0 / cpuPerRoomSecond;
    state.counters["frame_ms"] = cpu / frames * 1e3;
    state.counters["KB_per_room"] = heapPerRoom / 1024.0;
    state.counters["resident_KB_per_room"] = residentPerRoom / 1024.0;
    state.counters["live_rooms_at_end"] = live;
    state.counters["units_per_room_at_end"] = static_cast<double>(units) / roomCount;

    match::MatchHooks::Reset();
    server.Shutdown();
}

BENCHMARK(BM_BotRooms)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(kMeasuredFrames)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
