/*
 * Plays full matches for each pairing of bots and passive players, four seeds per pairing,
 * stepping the room frame by frame until a result is declared. The match record then shows who
 * acted and who won, and the log must hold no errors. Afterwards the room is unloaded with units
 * still on the board, to show that the bots' controllers go with it.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "bot_fixture.h"

namespace zoo::bots::testing {
namespace {

using engine::LogLevel;

struct Pairing {
    const char* name;
    const char* player0;
    const char* player1;
};
void PrintTo(const Pairing& c, std::ostream* os) {
    *os << c.name;
}

class WholeMatchTest : public BotRoomTest, public ::testing::WithParamInterface<Pairing> {
  protected:
    // The console switch is static and outlives the test, so TearDown has to turn it back on.
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }

    /// Deploys and merges of one team in the match record.
    static int Actions(const match::GameManager& rules, int32_t team) {
        int n = 0;
        for (const auto& event : rules.Analytics()->events) {
            // Field 0 is the event type and field 2 the team. The team is read after the type test
            // has passed, so other events may hold something else there without std::get throwing.
            const int32_t type = std::get<int32_t>(event[0]);
            if ((type == 1 || type == 2) && std::get<int32_t>(event[2]) == team) ++n;
        }
        return n;
    }
};

TEST_P(WholeMatchTest, PlaysToADeclaredResultMatchAfterMatch) {
    const Pairing& p = GetParam();
    const bool bot0 = std::string(p.player0).rfind("bot_", 0) == 0;
    const bool bot1 = std::string(p.player1).rfind("bot_", 0) == 0;
    std::array<int, 2> acted{};
    for (uint32_t seed : {11u, 23u, 47u, 59u}) {
        SCOPED_TRACE(seed);
        engine::Random::Seed(seed);
        engine::LogCapture log;
        match::MatchManager* room = StartRoom(p.player0, p.player1);
        match::GameManager* rules = RulesOf(room);
        // Regulation, then at most 100 s of overtime at one life per second.
        const int kFrameBound = static_cast<int>((5.5 + 180.0 + 101.0) / 0.05);
        int frames = 0;
        // 286.5 s at 0.05 s a frame is about 5730 frames, so a match that hangs fails at the
        // assertion below instead of looping forever.
        while (!rules->isMatchEnded.get() && frames < kFrameBound) {
            Frame();
            ++frames;
        }
        ASSERT_TRUE(rules->isMatchEnded.get()) << "no result after " << frames << " frames";
        ASSERT_NE(rules->Analytics(), nullptr);
        // A passive seat never acts and never wins; a draw is possible when the bot's
        // opening never gets the animals it waits for.
        for (int32_t team = 0; team < 2; ++team) {
            if (team == 0 ? bot0 : bot1) continue;
            EXPECT_NE(rules->Analytics()->winnerTeam, team);
            EXPECT_EQ(Actions(*rules, team), 0);
        }
        // Summed over the four seeds, so a bot that stays idle in one match does not fail the
        // test.
        acted[0] += Actions(*rules, 0);
        acted[1] += Actions(*rules, 1);
        for (const auto& line : log.lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;

        // The room unloads with the bots' units still around; nothing may reach into it after.
        std::vector<engine::Ref<BotController>> seated;
        // These references have to be taken before the unload, since they can still be asked
        // afterwards whether the controller is gone; a raw pointer would dangle.
        for (const char* id : {p.player0, p.player1})
            if (BotController* c = ControllerOf(Player(room, id))) seated.emplace_back(c);
        engine::SceneManager::UnloadSceneAsync(room->gameObject().scene());
        // The unload is asynchronous, so it gets five frames to finish.
        for (int i = 0; i < 5; ++i) Frame();
        for (const auto& c : seated) EXPECT_FALSE(c);
        for (const auto& line : log.lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
    }
    EXPECT_EQ(acted[0] > 0, bot0);
    EXPECT_EQ(acted[1] > 0, bot1);
}

INSTANTIATE_TEST_SUITE_P(
    Pairings, WholeMatchTest,
    ::testing::Values(Pairing{"GoalDrivenVsPriorityList", "bot_cowChic", "bot_sheepCapybara"},
                      Pairing{"PriorityListVsGoalDriven", "bot_sheepCapybara", "bot_cowChic"},
                      Pairing{"GoalDrivenVsGoalDriven", "bot_cowChic_a", "bot_cowChic_b"},
                      Pairing{"PriorityListVsPriorityList", "bot_sheepCapybara_a",
                              "bot_sheepCapybara_b"},
                      Pairing{"GoalDrivenVsPassive", "bot_cowChic", "passive-human"},
                      Pairing{"PassiveVsPriorityList", "passive-human", "bot_sheepCapybara"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zoo::bots::testing
