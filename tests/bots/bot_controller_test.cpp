/*
 * Checks how a bot seat gets its strategy, when that strategy thinks and what it hears about the
 * board. Most tests start a room through the fixture and step frames; the think loop tests first
 * replace the seated bot's strategy with a recording one, so that timing can be checked without
 * real moves. The analyzer test steps no frames after the room starts and calls Tick itself, so
 * each event can be tied to one change. The rest cover seats that have no room or lose their
 * server.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bot_fixture.h"
#include "bots/bot_event_analyzer.h"
#include "bots/cow_chic_bot_behavior.h"
#include "bots/sheep_capybara_bot_behavior.h"
#include "engine/time.h"

namespace zoo::bots::testing {
namespace {

using engine::LogLevel;

struct ChoiceCase {
    const char* name;
    const char* id;
    // True expects SheepCapybaraBotBehavior, false expects CowChicBotBehavior.
    bool priorityList;
};
// GoogleTest finds this overload by argument lookup and shows the id in failure messages instead
// of raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.id;
}

class StrategyChoiceTest : public BotRoomTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(StrategyChoiceTest, IdPicksStrategyAndName) {
    const ChoiceCase& c = GetParam();
    match::MatchManager* room = StartRoom("human-1", c.id);
    match::PlayerAPI* api = Player(room, c.id);
    BotController* controller = ControllerOf(api);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->isInitialized);
    EXPECT_EQ(controller->botId, c.id);
    // Both casts are checked, so a missing strategy or one of a third type fails too, not just a
    // swapped one.
    const bool isPriorityList =
        dynamic_cast<SheepCapybaraBotBehavior*>(controller->behavior.get()) != nullptr;
    const bool isGoalDriven =
        dynamic_cast<CowChicBotBehavior*>(controller->behavior.get()) != nullptr;
    EXPECT_EQ(isPriorityList, c.priorityList);
    EXPECT_EQ(isGoalDriven, !c.priorityList);
    EXPECT_EQ(api->username.get(), c.priorityList ? "SheepCapybara Bot" : "CowChic Bot");
    // The human seat gets no controller.
    EXPECT_EQ(ControllerOf(Player(room, "human-1")), nullptr);
}

// Matching ignores case, and an id with both words gets the priority list whichever word comes
// first.
INSTANTIATE_TEST_SUITE_P(
    Ids, StrategyChoiceTest,
    ::testing::Values(ChoiceCase{"PriorityList", "bot_sheepCapybara", true},
                      ChoiceCase{"PriorityListUpperCase", "bot_SHEEPCAPYBARA", true},
                      ChoiceCase{"GoalDriven", "bot_cowChic", false},
                      ChoiceCase{"GoalDrivenUpperCase", "bot_COWCHIC_7", false},
                      ChoiceCase{"BothWordsPriorityListSecond", "bot_cowchic_sheepcapybara", true},
                      ChoiceCase{"BothWordsPriorityListFirst", "bot_SheepCapybaraCowChic", true}),
    [](const auto& p) { return std::string(p.param.name); });

// With even odds, 400 seats give 200 on average with a standard deviation of 10. The bounds of 160
// and 240 lie four deviations away, so a fair choice practically never fails.
TEST_F(BotRoomTest, OtherBotIdsGetEitherStrategyAtEvenOdds) {
    match::MatchManager* room = StartRoom("human-1", "bot_x");
    match::PlayerAPI* api = Player(room, "bot_x");
    int priorityList = 0;
    constexpr int kSeats = 400;
    for (int i = 0; i < kSeats; ++i) {
        auto* extra = api->gameObject().AddComponent<BotController>();
        extra->Setup(*api, "bot_player_" + std::to_string(i));
        if (dynamic_cast<SheepCapybaraBotBehavior*>(extra->behavior.get()) != nullptr)
            ++priorityList;
        // Removed within the same pass, so the extra controllers neither pile up on the seat nor
        // see a frame.
        api->gameObject().RemoveComponent(extra);
    }
    EXPECT_GT(priorityList, kSeats * 2 / 5);
    EXPECT_LT(priorityList, kSeats * 3 / 5);
}

TEST_F(BotRoomTest, ThinkIntervalIsAFreshDrawBetweenOneAndTwoSeconds) {
    std::vector<std::unique_ptr<BotBehavior>> strategies;
    strategies.push_back(std::make_unique<CowChicBotBehavior>());
    strategies.push_back(std::make_unique<SheepCapybaraBotBehavior>());
    for (const auto& b : strategies) {
        // Both start outside the expected range, so the first draw replaces them.
        float lo = 3.0f, hi = 0.0f;
        for (int i = 0; i < 500; ++i) {
            const float s = b->GetThinkInterval();
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        EXPECT_GE(lo, 1.0f);
        EXPECT_LE(hi, 2.0f);
        // The outer bounds alone would also accept a constant; these two require draws near both
        // ends of the range.
        EXPECT_LT(lo, 1.1f);
        EXPECT_GT(hi, 1.9f);
    }
}

/// Records when it thinks; thinks at a fixed pause and can be told to fail.
class ScriptedBehavior : public BotBehavior {
  public:
    std::vector<double> thinks;
    std::vector<double> handEvents;
    // Number of the think that throws, counted from 1; -1 matches none.
    int failOn = -1;
    float GetThinkInterval() override { return 1.5f; }
    void ThinkAndAct(match::GameManager&) override {
        thinks.push_back(engine::Time::time());
        // The time is recorded before the throw, so a failed think still counts in thinks.
        if (static_cast<int>(thinks.size()) == failOn) throw std::runtime_error("board exploded");
    }
    void OnInventoryChanged(const std::vector<std::optional<match::Animal>>&) override {
        handEvents.push_back(engine::Time::time());
    }
};

class ThinkLoopTest : public BotRoomTest {
  protected:
    // Swaps the strategy right after seating, before another frame runs, so the original one never
    // thinks.
    void SetUp() override {
        room = StartRoom("human-1", "bot_cowChic");
        rules = RulesOf(room);
        controller = ControllerOf(Player(room, "bot_cowChic"));
        ASSERT_NE(controller, nullptr);
        auto scripted = std::make_unique<ScriptedBehavior>();
        // The controller takes ownership in the next line; this pointer stays usable only while it
        // keeps that strategy.
        script = scripted.get();
        controller->behavior = std::move(scripted);
        joinedAt = engine::Time::time();
    }
    void RunFor(double seconds) {
        // Adding 0.5 rounds to the nearest frame count, so a quotient such as 107.999 still gives
        // 108 frames.
        for (int i = 0; i < static_cast<int>(seconds / 0.05 + 0.5); ++i) Frame();
    }

    match::MatchManager* room = nullptr;
    match::GameManager* rules = nullptr;
    BotController* controller = nullptr;
    ScriptedBehavior* script = nullptr;
    double joinedAt = 0.0;
};

// Counted from joining, the match goes live at 5.5 s and the thinks fall at about 7.0 and 8.5 s.
// The run pauses at 8.8 s, and the winner is declared at 9.3 s, before the think due at 10.0 s.
TEST_F(ThinkLoopTest, ThinksOnlyWhileTheMatchIsLiveAndSurvivesAFailure) {
    // The very first think throws, so the second one proves that the loop goes on after an
    // exception.
    script->failOn = 1;
    engine::LogCapture log;
    RunFor(5.4);
    EXPECT_FALSE(rules->GetIsMatchActive());
    EXPECT_TRUE(script->thinks.empty());
    RunFor(3.4);  // active at 5.5 s; thinks 1.5 s apart from then on
    ASSERT_EQ(script->thinks.size(), 2u);
    // The tolerance is just over one 0.05 s frame.
    EXPECT_NEAR(script->thinks[0] - joinedAt, 5.5 + 1.5, 0.051);
    EXPECT_NEAR(script->thinks[1] - script->thinks[0], 1.5, 0.051);
    // Only the start of the text is compared, up to the line break after the message; what follows
    // is left open.
    bool logged = false;
    for (const auto& line : log.lines())
        if (line.level == LogLevel::Error &&
            line.text.rfind("[BotController] Exception in ThinkAndAct: board exploded\n", 0) == 0)
            logged = true;
    EXPECT_TRUE(logged);

    // The match ends in the middle of a pause: no further think.
    RunFor(0.5);
    rules->DeclareWinner(Player(room, "human-1"), Player(room, "bot_cowChic"), false, false);
    ASSERT_TRUE(rules->isMatchEnded.get());
    // Long enough to pass 10.0 s, when the next think would have come.
    RunFor(5.0);
    EXPECT_EQ(script->thinks.size(), 2u);
}

TEST_F(ThinkLoopTest, StrategyHearsTheBoardAtEachThink) {
    match::PlayerAPI* bot = Player(room, "bot_cowChic");
    RunFor(5.5 + 1.5 + 0.5);  // first think at 7.0 s
    ASSERT_EQ(script->thinks.size(), 1u);
    ASSERT_EQ(script->handEvents.size(), 1u);  // the first reading always reports the hand
    // Exact equality holds because both times are read within the same frame.
    EXPECT_EQ(script->handEvents[0], script->thinks[0]);

    // Changed in the middle of a pause: heard with the next think, once.
    bot->GiveAnimal(3, match::Animal(ids::kSheep));
    RunFor(0.5);
    EXPECT_EQ(script->handEvents.size(), 1u);
    // Reaches 9.0 s, past the second think at about 8.5 s.
    RunFor(1.0);
    ASSERT_EQ(script->thinks.size(), 2u);
    ASSERT_EQ(script->handEvents.size(), 2u);
    EXPECT_EQ(script->handEvents[1], script->thinks[1]);
    RunFor(6.0);  // the room's own deliveries fill the hand too
    // Deliveries make the number of hand events unpredictable here, so only their times are
    // checked: each must equal the time of a think.
    for (double heard : script->handEvents)
        EXPECT_NE(std::find(script->thinks.begin(), script->thinks.end(), heard),
                  script->thinks.end())
            << heard;
}

// The two capybaras are a pair the cow-chic opening would merge, so unchanged ids show that the
// bot did nothing in 10 s of frames.
TEST_F(BotRoomTest, SeatOutsideARoomLogsOnceAndNeverActs) {
    engine::GameObject* seat = engine::GameObject::Create("LoneSeat");
    auto* api = seat->AddComponent<match::PlayerAPI>();
    api->GiveAnimal(0, match::Animal(ids::kCapybara));
    api->GiveAnimal(1, match::Animal(ids::kCapybara));
    auto* controller = seat->AddComponent<BotController>();
    controller->Setup(*api, "bot_cowChic");
    engine::LogCapture log;
    for (int i = 0; i < 200; ++i) Frame();
    const std::string line =
        "[BotController] GameManager not found in scene " + seat->scene()->name();
    EXPECT_EQ(log.Count(LogLevel::Error, line), 1);
    EXPECT_EQ(api->animals()[0]->id, 1);
    EXPECT_EQ(api->animals()[1]->id, 1);
}

TEST_F(BotRoomTest, ControllerRemovesItselfWithoutAServer) {
    engine::GameObject* seat = engine::GameObject::Create("ClientSeat");
    auto* api = seat->AddComponent<match::PlayerAPI>();
    // A Ref tests false once its component is gone, which a raw pointer could not tell.
    engine::Ref<BotController> controller(seat->AddComponent<BotController>());
    controller->Setup(*api, "bot_sheepCapybara");
    server->Shutdown();
    Frame();
    Frame();
    EXPECT_FALSE(controller);
}

// The bot joins first and so plays team 0; the units placed below belong to team 1. They move only
// through SetPosition, as no frame runs.
TEST_F(BotRoomTest, AnalyzerAnnouncesEachChangeOnce) {
    match::MatchManager* room = StartRoom("bot_cowChic", "human-1");
    match::PlayerAPI* api = Player(room, "bot_cowChic");
    match::BattleField* field = FieldOf(room);
    BotEventAnalyzer analyzer(*api);
    std::vector<std::pair<int, float>> threats;
    std::vector<int> entered, stationary;
    int handChanges = 0;
    analyzer.OnHighThreatColumnDetected.Subscribe([&](int c, float t) {
        threats.push_back({c, t});
    });
    analyzer.OnEnemyEnteredField.Subscribe(
        [&](int c, match::AnimalEntity*) { entered.push_back(c); });
    analyzer.OnEnemySpawnerDeployed.Subscribe(
        [&](int c, match::AnimalEntity*) { stationary.push_back(c); });
    analyzer.OnInventoryChanged.Subscribe([&](const auto&) { ++handChanges; });

    // The unit gets its power and speed directly, not from the catalog. Speed 0 makes it count as
    // stationary.
    auto place = [&](int32_t id, engine::Vec2Int cell, int32_t power, float speed) {
        engine::GameObject* go = engine::Instantiate("AnimalUnit", field->GetWorldPosition(cell),
                                                     0.0f, room->gameObject().scene());
        auto* unit = go->GetComponent<match::AnimalEntity>();
        unit->Setup(id, power, speed, 1);
        return unit;
    };
    analyzer.Tick();
    EXPECT_EQ(handChanges, 1);  // the first tick always reports the hand
    // Row 9 lies five rows beyond row 4, the last row of the bot's half, so power 10 counts as 10
    // / 5 = 2.
    match::AnimalEntity* far = place(4, {2, 9}, 10, 1.0f);
    place(7, {4, 8}, 2, 0.0f);
    analyzer.Tick();
    EXPECT_TRUE(threats.empty());  // 10 / 5 = 2
    EXPECT_EQ(stationary, std::vector<int>{4});
    // Inside the bot's half the power counts double, 10 * 2 = 20, which is enough for a threat
    // event.
    far->transform().SetPosition(field->GetWorldPosition({2, 3}));
    analyzer.Tick();
    ASSERT_EQ(threats.size(), 1u);
    EXPECT_EQ(threats[0].first, 2);
    EXPECT_FLOAT_EQ(threats[0].second, 20.0f);
    EXPECT_EQ(entered, std::vector<int>{2});
    // Placed inside the half from the start, this unit still counts as entering at the next tick.
    match::AnimalEntity* second = place(4, {2, 2}, 10, 1.0f);
    analyzer.Tick();  // 40: still high, no new event
    EXPECT_EQ(threats.size(), 1u);
    // Both units leave so that the column drops below the threshold; only then can a new rise be
    // announced.
    far->transform().SetPosition(field->GetWorldPosition({2, 6}));
    second->transform().SetPosition(field->GetWorldPosition({2, 6}));
    analyzer.Tick();  // 10 / 2 twice = 10: below
    far->transform().SetPosition(field->GetWorldPosition({2, 3}));
    analyzer.Tick();  // back inside: 20 + 5 = 25
    EXPECT_EQ(threats.size(), 2u);
    EXPECT_EQ(entered, (std::vector<int>{2, 2}));  // the second unit, once; the first not again
    EXPECT_EQ(stationary, std::vector<int>{4});

    api->GiveAnimal(3, match::Animal(ids::kSheep));
    analyzer.Tick();
    api->GiveAnimal(3, match::Animal(ids::kSheep, 2));  // same ids in the same slots
    analyzer.Tick();
    // Moving the animal to another slot counts as a change. Both writes precede one tick, so they
    // are reported together: first reading, new sheep and this move make three.
    api->GiveAnimal(4, api->animals()[3]);
    api->GiveAnimal(3, std::nullopt);
    analyzer.Tick();
    EXPECT_EQ(handChanges, 3);
}

}  // namespace
}  // namespace zoo::bots::testing
