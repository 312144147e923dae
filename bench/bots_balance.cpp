// Balance of the two bot strategies with the authored catalog and templates: plays whole
// matches per pairing (each strategy against a passive seat, and against each other) and prints
// wins, draws and losses per strategy, and how often the goal-driven strategy reaches each of
// its phases. Rooms run side by side in one process on 0.05 s frames (balance does not depend
// on the frame rate; the timers reach their intervals on the same game time at any rate).
//
// usage: bench_bots_balance [matches per pairing, default 200] [first seed, default 1]

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bot_room_setup.h"
#include "bots/bot_controller.h"
#include "bots/cow_chic_bot_behavior.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/guid.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "match/game_manager.h"
#include "match/game_scene.h"
#include "match/match_hooks.h"
#include "match/match_manager.h"
#include "match/player_api.h"
#include "net/memory_transport.h"
#include "net/network_identity.h"
#include "net/network_match.h"
#include "net/network_server.h"

namespace zoo {
namespace {

constexpr double kFrame = 0.05;
// Countdown, regulation and at most 100 s of overtime at one life per second.
constexpr int kFrameBound = static_cast<int>((5.5 + 180.0 + 101.0) / kFrame);
constexpr int kRoomsAtOnce = 50;

using Goal = bots::CowChicBotBehavior::StrategyGoal;

/// What one seat of a pairing plays: a strategy's bot id, or nobody ("passive").
struct Seat {
    const char* name;
    const char* id;
};
constexpr Seat kGoalDriven{"goal-driven", "bot_cowChic"};
constexpr Seat kPriorityList{"priority-list", "bot_sheepCapybara"};
constexpr Seat kPassive{"passive", "passive-human"};

struct Tally {
    int wins = 0, draws = 0, losses = 0;
};

/// One match in progress: the room, which seat of the pairing plays team 0, and the phases its
/// goal-driven bots have reached so far.
struct Match {
    /// A room unloads itself 11.5 s after its result, perhaps before its batch is done.
    engine::Ref<match::MatchManager> room;
    engine::Ref<match::GameManager> rules;
    bool firstSeatIsTeam0 = true;
    std::array<engine::Ref<bots::BotController>, 2> bots;
    std::array<bool, 2> goalDriven{};
    std::array<std::array<bool, 4>, 2> reached{};
    int frames = 0;
    int winner = -1;
    bool over = false;
};

const bots::CowChicBotBehavior* GoalDriven(const engine::Ref<bots::BotController>& c) {
    return c ? dynamic_cast<const bots::CowChicBotBehavior*>(c->behavior.get()) : nullptr;
}

class Pairing {
  public:
    Pairing(Seat first, Seat second) : first_(first), second_(second) {}

    /// Plays `count` matches, alternating which seat plays team 0.
    void Play(engine::Engine& engine, net::NetworkServer& server, int count) {
        for (int started = 0; started < count;) {
            std::vector<Match> batch;
            for (; started < count && static_cast<int>(batch.size()) < kRoomsAtOnce; ++started)
                batch.push_back(Start(engine, server, started % 2 == 0));
            bool running = true;
            while (running) {
                engine.Step(kFrame);
                running = false;
                for (Match& m : batch) running = Observe(m) || running;
            }
            for (Match& m : batch) Finish(m);
            for (int i = 0; i < 3; ++i) engine.Step(kFrame);
        }
    }

    void Print() const {
        std::printf("%-14s vs %-14s: %-14s %3d W %3d D %3d L | %-14s %3d W %3d D %3d L\n",
                    first_.name, second_.name, first_.name, tally_[0].wins, tally_[0].draws,
                    tally_[0].losses, second_.name, tally_[1].wins, tally_[1].draws,
                    tally_[1].losses);
        if (goalDrivenSeats_ == 0) return;
        std::printf("    goal-driven phases reached (%d seats):", goalDrivenSeats_);
        for (int g = 0; g < 4; ++g)
            std::printf(" %s %.0f%%", bots::CowChicBotBehavior::GoalName(static_cast<Goal>(g)),
                        100.0 * phases_[g] / goalDrivenSeats_);
        std::printf("\n");
    }

  private:
    Match Start(engine::Engine& engine, net::NetworkServer& server, bool firstIsTeam0) {
        Match m;
        m.room = bench::LoadRoom(server);
        m.firstSeatIsTeam0 = firstIsTeam0;
        engine.Step(kFrame);
        // Distinct ids keep the two seats apart when a strategy meets itself.
        const std::string a = std::string(firstIsTeam0 ? first_.id : second_.id) + "_0";
        const std::string b = std::string(firstIsTeam0 ? second_.id : first_.id) + "_1";
        m.room->AddPlayer(a);
        m.room->AddPlayer(b);
        engine::Scene* scene = m.room->gameObject().scene();
        m.rules = scene->FindObjectOfType<match::GameManager>();
        for (int team = 0; team < 2; ++team) {
            const std::string& id = team == 0 ? a : b;
            if (match::PlayerAPI* api =
                    match::PlayerAPI::FindInScene(m.room->gameObject().scene(), id))
                m.bots[team] = api->GetComponent<bots::BotController>();
            m.goalDriven[team] = GoalDriven(m.bots[team]) != nullptr;
        }
        return m;
    }

    /// Notes the phases of this frame; false once the match has its result.
    bool Observe(Match& m) {
        if (m.over) return false;
        if (!m.rules || m.rules->isMatchEnded.get() || m.frames >= kFrameBound) {
            m.over = true;
            if (m.rules && m.rules->isMatchEnded.get()) m.winner = m.rules->Analytics()->winnerTeam;
            return false;
        }
        ++m.frames;
        for (int team = 0; team < 2; ++team)
            if (const auto* bot = GoalDriven(m.bots[team]))
                m.reached[team][static_cast<int>(bot->currentGoal)] = true;
        return true;
    }

    void Finish(Match& m) {
        const int winner = m.winner;
        for (int seat = 0; seat < 2; ++seat) {
            const int team = (seat == 0) == m.firstSeatIsTeam0 ? 0 : 1;
            Tally& t = tally_[seat];
            if (winner == -1) {
                ++t.draws;
            } else if (winner == team) {
                ++t.wins;
            } else {
                ++t.losses;
            }
            if (m.goalDriven[team]) {
                ++goalDrivenSeats_;
                for (int g = 0; g < 4; ++g) phases_[g] += m.reached[team][g] ? 1 : 0;
            }
        }
        if (match::MatchManager* room = m.room.get())
            engine::SceneManager::UnloadSceneAsync(room->gameObject().scene());
    }

    Seat first_, second_;
    std::array<Tally, 2> tally_{};
    int goalDrivenSeats_ = 0;
    std::array<int, 4> phases_{};
};

}  // namespace
}  // namespace zoo

int main(int argc, char** argv) {
    using namespace zoo;
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const uint32_t seed = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 1u;
    engine::Log::SetConsoleEnabled(false);
    auto clock = std::make_shared<engine::ManualClock>();
    engine::Engine engine(clock);
    engine::Random::Seed(seed);
    bench::BotHosting hosting;
    match::MatchHooks::Register(hosting);
    match::RegisterGameScene();
    net::NetworkServer server;
    server.Listen(std::make_unique<net::MemoryServerTransport>(), 0);

    std::printf("%d matches per pairing, seats alternate between the teams, seed %u\n", count,
                seed);
    std::vector<Pairing> pairings{
        {kGoalDriven, kPassive}, {kPriorityList, kPassive}, {kGoalDriven, kPriorityList}};
    for (Pairing& p : pairings) {
        p.Play(engine, server, count);
        p.Print();
        std::fflush(stdout);
    }
    match::MatchHooks::Reset();
    server.Shutdown();
    return 0;
}
