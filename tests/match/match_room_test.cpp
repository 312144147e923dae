#include "match_fixture.h"

#include <algorithm>
#include <cmath>

#include "engine/object.h"
#include "match/hatched_entity.h"
#include "match/networked_emote.h"
#include "match/unit_templates.h"

namespace zoo::match::testing {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::Vec2Int;

// Counts the filled slots, leaving out what IsEmptySlot treats as empty, so it can be lower than
// the number of slots holding a value.
int CountAnimals(const PlayerAPI* p) {
    return static_cast<int>(std::count_if(p->animals().begin(), p->animals().end(),
                                          [](const auto& a) { return !IsEmptySlot(a); }));
}

class MatchRoomTest : public MatchTest {
  protected:
    /// Seats both players and steps past the 5.5 s start countdown.
    void StartMatch(MatchManager* room, const std::string& a = "alice",
                    const std::string& b = "bob") {
        // AddPlayer answers false while the room still waits for a second id and true for the join
        // that completes the pair, which also starts the countdown.
        EXPECT_FALSE(room->AddPlayer(a));
        EXPECT_TRUE(room->AddPlayer(b));
        Seconds(5.5);
        Frame();
        // An ASSERT in a helper leaves the helper but not the test that called it. From SetUp,
        // though, the fatal failure keeps the test body from running.
        ASSERT_TRUE(RulesOf(room)->GetIsMatchActive());
    }
};

/// A room whose match runs between alice (team 0) and bob (team 1).
class RunningMatchTest : public MatchRoomTest {
  protected:
    // The order matters: the player objects are looked up after StartMatch because the joins
    // create them. The raw pointers hold as long as the room's scene is loaded, so a test that
    // lets the room unload must not use them afterwards.
    void SetUp() override {
        room = LoadRoom();
        StartMatch(room);
        a = Player(room, "alice");
        b = Player(room, "bob");
        field = FieldOf(room);
    }
    MatchManager* room = nullptr;
    PlayerAPI* a = nullptr;
    PlayerAPI* b = nullptr;
    BattleField* field = nullptr;
};

/// Counts the recorded events of one type, as (type, time, team, args...); without args, all of
/// that type.
int CountEvents(const GameManager* rules, int32_t type,
                const std::vector<MatchAnalytics::Value>& args = {}) {
    int n = 0;
    for (const auto& e : rules->Analytics()->events) {
        if (std::get<int32_t>(e[0]) != type) continue;
        if (args.empty()) {
            ++n;
            continue;
        }
        // The arguments begin at index 3, after type, time and team. The size is compared first,
        // so the loop cannot read past the end: three arguments need an event of exactly six
        // values. The team is not compared. The values are variants, so the held type must match
        // too, which is why callers spell out int32_t.
        bool same = e.size() == 3 + args.size();
        for (std::size_t i = 0; same && i < args.size(); ++i) same = e[3 + i] == args[i];
        if (same) ++n;
    }
    return n;
}
using V = MatchAnalytics::Value;

TEST_F(MatchRoomTest, TheSecondJoinStartsTheCountdownAndTheFreeAnimalsFollowIt) {
    MatchManager* room = LoadRoom();
    GameManager* rules = RulesOf(room);
    const std::string id = room->matchID;
    LogCapture log;

    EXPECT_FALSE(room->AddPlayer("alice"));
    EXPECT_TRUE(room->AddPlayer("bob"));
    EXPECT_TRUE(log.Contains(
        LogLevel::Info,
        "[MatchManager] Both players authenticated \u2014 match " + id + " starting!"));
    PlayerAPI* a = Player(room, "alice");
    PlayerAPI* b = Player(room, "bob");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->team.get(), 0);
    EXPECT_EQ(b->team.get(), 1);
    // The match record exists as soon as both ids have joined, well before the match becomes
    // active.
    ASSERT_NE(rules->Analytics(), nullptr);
    EXPECT_EQ(rules->Analytics()->player0Uuid, std::optional<std::string>("alice"));
    // State objects carry the room id, so only this room's clients see them.
    EXPECT_EQ(a->GetComponent<net::NetworkMatch>()->matchId, room->GetMatchGUID());

    // The countdown: no free animal, no timer.
    Seconds(5.45);
    // 5.45 s are 109 frames of 0.05 s, one short of the 5.5 s countdown. The single frame further
    // down is the 110th and makes the match active.
    EXPECT_FALSE(rules->GetIsMatchActive());
    EXPECT_EQ(CountAnimals(a) + CountAnimals(b), 0);
    EXPECT_EQ(a->nextAnimalId.get(), 0);
    EXPECT_FLOAT_EQ(rules->matchTimer.get(), 180.0f);
    Frame();
    ASSERT_TRUE(rules->GetIsMatchActive());
    Frame();
    // The upcoming animal is chosen in the first frame after the match has become active, hence
    // the extra frame before this check.
    EXPECT_NE(a->nextAnimalId.get(), 0);
    // Starts at 1 because the frame stepped just above already counted towards the interval. 1.8 s
    // at 0.05 s a frame are 36 frames, and the bounds below allow one either way.
    int frames = 1;
    while (CountAnimals(a) == 0 && frames < 100) {
        Frame();
        ++frames;
    }
    EXPECT_GE(frames, 35);
    EXPECT_LE(frames, 37);
    EXPECT_EQ(CountAnimals(a), 1);
}

TEST_F(RunningMatchTest, MergesFollowTheFirstAnimalsRecipesAndTheTopSheepAbsorbs) {
    // Emptying the slots first removes whatever the match has dealt so far. No frame runs in this
    // test, so no free animal can drop into a slot between the merges.
    for (int32_t slot = 0; slot < PlayerAPI::kSlotCount; ++slot) a->GiveAnimal(slot, std::nullopt);
    a->GiveAnimal(0, Animal(ids::kLamb, 2));
    a->GiveAnimal(1, Animal(ids::kLamb, 1));
    a->GiveAnimal(2, Animal(ids::kRam, 1));
    a->GiveAnimal(3, Animal(ids::kCapybara));
    a->Merge(0, 1);
    // Two lambs of bonus 2 and 1 become a sheep of bonus 0: a recipe drops the bonuses of both.
    // The result lands in the second slot named and the first is emptied.
    EXPECT_EQ(a->animals()[1], std::optional<Animal>(Animal(ids::kSheep, 0)));
    EXPECT_FALSE(a->animals()[0].has_value());
    a->Merge(1, 2);
    // Here the ram stays a ram and gains 3 on its own bonus of 1, giving 4. This is the absorbing
    // case, not a recipe for a new animal.
    EXPECT_EQ(a->animals()[2], std::optional<Animal>(Animal(ids::kRam, 1 + 3)));
    a->Merge(3, 2);  // no recipe: nothing changes
    EXPECT_EQ(a->animals()[3], std::optional<Animal>(Animal(ids::kCapybara)));
    a->Merge(3, 3);
    a->Merge(2, 7);  // a move keeps the bonus
    EXPECT_EQ(a->animals()[7], std::optional<Animal>(Animal(ids::kRam, 4)));
    // Two merges are recorded; neither the refused ones nor the move.
    EXPECT_EQ(CountEvents(RulesOf(room), 1, {V(int32_t{0}), V(int32_t{1})}), 1);
    // The arguments are the source and the target slot, in the order passed to Merge.
    EXPECT_EQ(CountEvents(RulesOf(room), 1, {V(int32_t{1}), V(int32_t{2})}), 1);
    EXPECT_EQ(CountEvents(RulesOf(room), 1, {V(int32_t{2}), V(int32_t{7})}), 0);
}

TEST_F(RunningMatchTest, DeploysGoOnlyOntoThePlayersOwnFreeCells) {
    a->GiveAnimal(4, Animal(ids::kCow));  // a cow stands still and holds its cell
    // Row 5 lies on bob's side, so the deploy is refused and the cow stays in its slot. The same
    // cow is then accepted on row 1, which shows that the cell was the reason and not the animal.
    a->DeployAnimal(4, {1, 5});
    EXPECT_TRUE(a->animals()[4].has_value());
    a->DeployAnimal(4, {1, 1});
    EXPECT_FALSE(a->animals()[4].has_value());
    EXPECT_TRUE(field->IsOccupied({1, 1}));
    a->GiveAnimal(5, Animal(ids::kLamb));
    // The cow already holds this cell, so the lamb must stay in its slot. A refused deploy must
    // not cost the player the animal.
    a->DeployAnimal(5, {1, 1});
    EXPECT_TRUE(a->animals()[5].has_value());
    a->GiveAnimal(6, std::nullopt);
    a->DeployAnimal(6, {2, 2});  // empty slot
    EXPECT_EQ(field->GetAnimals(0).size(), 1u);
    // Units carry the room id, so only this room's clients see them.
    EXPECT_EQ(field->GetAnimals(0)[0]->GetComponent<net::NetworkMatch>()->matchId,
              room->GetMatchGUID());
    // The cow's deploy is in the record as (type 2, time, team, slot, column, row).
    EXPECT_EQ(CountEvents(RulesOf(room), 2, {V(int32_t{4}), V(int32_t{1}), V(int32_t{1})}), 1);
    // Without arguments this counts every deploy on record, so it also shows that the three
    // refused attempts left no event.
    EXPECT_EQ(CountEvents(RulesOf(room), 2), 1);
}

TEST_F(RunningMatchTest, TheShovelTakesOnlyThePlayersOwnStationaryUnit) {
    a->GiveAnimal(4, Animal(ids::kCow));
    a->DeployAnimal(4, {1, 1});
    a->GiveAnimal(6, Animal(ids::kLamb));
    a->DeployAnimal(6, {1, 2});
    // The newest unit is at the back of the list, which is why the lamb is picked up right after
    // its deploy. The Ref turns false once the unit is destroyed, so it can be tested where a raw
    // pointer could not.
    engine::Ref<AnimalEntity> lamb = field->GetAnimals(0).back();
    // Two refusals come first: bob aims at alice's cow, then alice aims at her own lamb, which
    // walks and therefore cannot be dug up.
    b->UseShovel({1, 1});
    a->UseShovel({1, 2});
    EXPECT_TRUE(lamb);
    EXPECT_TRUE(field->IsOccupied({1, 1}));
    a->UseShovel({1, 1});
    EXPECT_FALSE(field->IsOccupied({1, 1}));
    // The lamb is removed by hand so that an empty list proves the cow has left it as well, not
    // just its cell.
    lamb->OnDeath();
    EXPECT_TRUE(field->GetAnimals(0).empty());
    // The total of one shows that the two refused uses were not recorded; the next check ties that
    // event to column 1, row 1.
    EXPECT_EQ(CountEvents(RulesOf(room), 3), 1);
    EXPECT_EQ(CountEvents(RulesOf(room), 3, {V(int32_t{1}), V(int32_t{1})}), 1);
}

TEST_F(RunningMatchTest, AnEmoteGoesOutOnACarrierOfTheRoom) {
    Player(room, "alice")->Emote("wave");
    const auto carriers = room->gameObject().scene()->FindObjectsOfType<NetworkedEmote>();
    ASSERT_EQ(carriers.size(), 1u);
    EXPECT_EQ(carriers[0]->team.get(), 0);
    EXPECT_EQ(carriers[0]->emote.get(), std::optional<std::string>("wave"));
    EXPECT_EQ(carriers[0]->GetComponent<net::NetworkMatch>()->matchId, room->GetMatchGUID());
    EXPECT_EQ(CountEvents(RulesOf(room), 4, {V(std::string("wave"))}), 1);
}

TEST_F(RunningMatchTest, EmotesAreRateLimitedAndTheirCarriersLeaveAfterThreeSeconds) {
    const engine::Scene* scene = room->gameObject().scene();
    // A carrier already marked for destruction can still turn up in the search, so those are left
    // out and the count drops as soon as removal begins.
    auto carriers = [&] {
        int n = 0;
        for (auto* c : scene->FindObjectsOfType<NetworkedEmote>()) n += c->IsDestroying() ? 0 : 1;
        return n;
    };
    LogCapture log;
    // All five calls fall in the same frame: two pass and three are dropped. The three drops
    // together may write a single warning, which the count of log lines below checks.
    for (int i = 0; i < 5; ++i) a->Emote("wave");
    EXPECT_EQ(carriers(), 2);
    const std::string dropped = "[PlayerAPI] Dropping emotes from alice: more than 2 a second";
    EXPECT_TRUE(log.Contains(LogLevel::Warning, dropped));
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const auto& line) { return line.text == dropped; }),
              1);
    EXPECT_EQ(CountEvents(RulesOf(room), 4), 2);  // dropped emotes are not recorded
    // 19 frames bring the time to 0.95 s, still within a second of the first two, so this attempt
    // is dropped. One more frame reaches 1.0 s and the next attempt passes.
    Seconds(0.95);
    a->Emote("wave");
    EXPECT_EQ(carriers(), 2);
    Seconds(0.05);
    a->Emote("wave");  // a second after the first two
    EXPECT_EQ(carriers(), 3);
    // The first two leave the server 3 s after their spawn, the third later.
    Seconds(1.95);
    // 0.95 + 0.05 + 1.95 = 2.95 s after the first two were spawned, just short of their 3 s.
    EXPECT_EQ(carriers(), 3);
    Seconds(0.1);
    // Now at 3.05 s the first two are gone. The third was spawned at 1.0 s and so lasts until 4.0
    // s, which the last step to 4.05 s passes.
    EXPECT_EQ(carriers(), 1);
    Seconds(1.0);
    EXPECT_EQ(carriers(), 0);
}

TEST_F(MatchRoomTest, AFightThenAGoalThenTheKnockOutDeclaresTheWinner) {
    MatchManager* room = LoadRoom();
    GameManager* rules = RulesOf(room);
    BattleField* field = FieldOf(room);
    const std::string id = room->matchID;
    StartMatch(room);
    PlayerAPI* a = Player(room, "alice");
    PlayerAPI* b = Player(room, "bob");
    LogCapture log;

    // A fight in the middle of column 3: a ram of bonus 4 against a fresh calf.
    a->GiveAnimal(7, Animal(ids::kRam, 4));
    b->GiveAnimal(0, Animal(ids::kCalf));
    a->DeployAnimal(7, {3, 0});
    b->DeployAnimal(0, {3, 9});
    ASSERT_EQ(field->GetAnimals(1).size(), 1u);
    engine::Ref<AnimalEntity> ram = field->GetAnimals(0).back();
    engine::Ref<AnimalEntity> calf = field->GetAnimals(1).back();
    // The bonus of 4 is part of the power, so the ram's own share is 7.
    EXPECT_EQ(ram->power.get(), 11);
    Seconds(5.0);
    EXPECT_FALSE(calf);
    ASSERT_TRUE(ram);
    // The fight costs the winner the loser's power: 11 less the calf's 4 leaves 7. That 7 is also
    // what the ram later takes from bob.
    EXPECT_EQ(ram->power.get(), 7);
    EXPECT_EQ(a->lives.get(), 100);

    // The ram walks on into bob's goal; bob is left with 3 lives.
    b->lives = 10;
    // Lives were lowered to 10 so that one goal leaves a small rest: the ram's remaining power of
    // 7 is taken off, giving 3. Scoring uses up the unit.
    Seconds(4.0);
    ASSERT_FALSE(ram);
    EXPECT_TRUE(log.Contains(LogLevel::Info,
                             "[GoalTrigger] Team 0 scored against Team 1! Team 1 lives: 3"));
    // A rooster walks into the goal for the knock-out.
    a->GiveAnimal(0, Animal(ids::kRooster));
    // Row 4 is the last one on alice's side, which shortens the walk. The loop below stops at the
    // result and gives up after 200 frames, or 10 s.
    a->DeployAnimal(0, {0, 4});
    for (int i = 0; i < 200 && !rules->isMatchEnded.get(); ++i) Frame();
    EXPECT_EQ(b->lives.get(), 0);
    EXPECT_TRUE(rules->isMatchEnded.get());
    EXPECT_FALSE(rules->GetIsMatchActive());
    EXPECT_FALSE(rules->isOvertime.get());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].matchUuid, id);
    EXPECT_EQ(results[0].winner, std::optional<std::string>("alice"));
    EXPECT_EQ(results[0].loser, std::optional<std::string>("bob"));
    EXPECT_EQ(results[0].winnerLives, 100);
    EXPECT_EQ(results[0].winnerTrophyChange, 30);
    // The loser's change is kept as a positive amount to be taken away, not as a negative number.
    EXPECT_EQ(results[0].loserTrophyChange, 25);
    EXPECT_EQ(rules->Analytics()->winnerTeam, 0);
    // The listed units stop.
    for (const auto& unit : field->GetAnimals(0)) EXPECT_FALSE(unit->enabled());
}

TEST_F(MatchRoomTest, TheRoomEndsAndUnloads9_5SecondsAfterTheResult) {
    MatchManager* room = LoadRoom();
    GameManager* rules = RulesOf(room);
    engine::Ref<engine::Scene> scene(room->gameObject().scene());
    const std::string id = room->matchID;
    StartMatch(room);
    PlayerAPI* b = Player(room, "bob");
    LogCapture log;
    // Writing the lives directly is enough: the rules look at them in the next frame and end the
    // match without a goal having been scored.
    b->lives = 0;
    Frame();
    ASSERT_TRUE(rules->isMatchEnded.get());
    // Timer and inventory are noted at the result and compared again 9.4 s later. That is long
    // enough for several free animals of 1.8 s each, had dealing gone on.
    const float timerAtEnd = rules->matchTimer.get();
    const int inventoryAtEnd = CountAnimals(b);

    // 9.5 s after the result the room ends; "end_match" goes out 2 s after the match-ended call.
    const std::string ending = "[MatchManager] Ending match " + id + " and unloading scene Game";
    Seconds(9.4);
    EXPECT_FALSE(log.Contains(LogLevel::Info, ending));
    EXPECT_FLOAT_EQ(rules->matchTimer.get(), timerAtEnd);
    EXPECT_EQ(CountAnimals(b), inventoryAtEnd);
    Seconds(0.1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, ending));
    EXPECT_TRUE(log.Contains(
        LogLevel::Info, "[MatchManager] Triggered RpcMatchEnded on GameManager in scene Game"));
    // The release waits 2 s after the room's ending. 1.9 s is still too early, and the 0.2 s that
    // follow bring it to 2.1 s.
    Seconds(1.9);
    EXPECT_EQ(CountAction("end_match"), 0u);
    Seconds(0.2);
    // From here the wait is for the store's reply, so zero-length frames are used and the engine
    // clock stands still.
    ASSERT_TRUE(FramesUntil([&] { return !scene; }));
    ASSERT_EQ(CountAction("end_match"), 1u);
    const auto bodies = RoomStoreBodies();
    const auto end = std::find_if(bodies.begin(), bodies.end(),
                                  [](const auto& body) { return body["action"] == "end_match"; });
    // Comparing the dumped text of ordered JSON also fixes the order of the keys and rules out
    // extra fields.
    EXPECT_EQ(end->dump(),
              nlohmann::ordered_json({{"action", "end_match"}, {"gameID", id}}).dump());
    EXPECT_TRUE(log.Contains(
        LogLevel::Info, "[MatchManager] Successfully deleted match record " + id + " from Redis."));
    // The room must be gone from the registry of active matches too, not just from the store.
    EXPECT_EQ(MatchManager::ActiveMatches().count(*engine::Guid::TryParse(id)), 0u);
    EXPECT_FALSE(standIn.Rooms().contains(id));
}

// The first case fails once and succeeds at the second request, so it counts 2 releases. The other
// fails on all 5 attempts and gives up. The scene must unload in both, since a store that is down
// may not keep a finished room in memory.
TEST_F(MatchRoomTest, AFailedRoomReleaseIsRetriedAndTheRoomUnloadsEitherWay) {
    struct Case {
        const char* name;
        int failures;  // -1: for ever
        size_t releases;
        std::string line;  // after the id
    };
    const std::string busy = R"(status 503: error "busy")";
    const Case cases[] = {
        {"once", 1, 2, " from Redis."},
        {"for ever", -1, 5, " from Redis: gave up after 5 attempts, the last: " + busy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchManager* room = LoadRoom();
        const std::string id = room->matchID;
        engine::Ref<engine::Scene> scene(room->gameObject().scene());
        const size_t before = CountAction("end_match");
        // The fault is matched on the body text as well, so other actions sent to the same address
        // still get their normal reply.
        standIn.AddFault({"POST", "/functions/v1/server-match", "\"end_match\""},
                         standin::Fault::JsonReply(503, {{"error", "busy"}}), c.failures);
        LogCapture log;
        // Ending the room directly needs neither players nor a result, which keeps the test to the
        // release alone.
        auto ending = room->EndGame();
        // The pauses between attempts run on the engine clock, so this wait must move it. Settled
        // frames let each reply arrive before time goes on.
        ASSERT_TRUE(TimeUntil([&] { return !scene; }));
        EXPECT_EQ(CountAction("end_match") - before, c.releases);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "[MatchManager] Deleting match record " + id +
                                                        " from Redis: attempt 1 of 5 failed: " +
                                                        busy + "; next attempt in 8 s"));
        const bool released = c.failures > 0;
        EXPECT_TRUE(log.Contains(released ? LogLevel::Info : LogLevel::Error,
                                 std::string(released ? "[MatchManager] Successfully deleted"
                                                      : "[MatchManager] Failed to delete") +
                                     " match record " + id + c.line));
        // After giving up, the row is still in the store although the room itself is gone.
        EXPECT_EQ(standIn.Rooms().contains(id), !released);
        EXPECT_EQ(MatchManager::ActiveMatches().count(*engine::Guid::TryParse(id)), 0u);
        // Takes the fault away at the end of a pass, as one that fails for ever would otherwise
        // reach into whatever runs next.
        standIn.ClearFaults();
    }
}

TEST_F(MatchRoomTest, TheFirstFreeAnimalComesOnTheFrameThatReaches1_8Seconds) {
    // The interval is summed frame by frame, so different frame lengths round differently. The
    // expected counts are 36, 108 and 216 frames.
    for (const double frame : {1.0 / 20, 1.0 / 60, 1.0 / 120}) {
        SCOPED_TRACE(1.0 / frame);
        MatchManager* room = LoadRoom();
        EXPECT_FALSE(room->AddPlayer("alice"));
        EXPECT_TRUE(room->AddPlayer("bob"));
        while (!RulesOf(room)->GetIsMatchActive()) Frame(frame);
        PlayerAPI* a = Player(room, "alice");
        // Counting begins at 0 because the loop before stopped on the very frame that made the
        // match active.
        int frames = 0;
        while (CountAnimals(a) == 0 && frames < 1000) {
            Frame(frame);
            ++frames;
        }
        // Rounding is needed here: a quotient such as 1.8 / (1.0 / 60) can come out just below
        // 108, and a plain cast would then cut it to 107.
        EXPECT_EQ(frames, static_cast<int>(std::lround(PlayerAPI::kFreeAnimalInterval / frame)));
    }
}

TEST_F(RunningMatchTest, AfterTheResultNoUnitMovesActsOrScores) {
    const engine::Scene* scene = room->gameObject().scene();
    // Bob's egg hatches units that are in no team list, so the rules cannot stop them.
    b->GiveAnimal(0, Animal(ids::kChicEgg));
    b->DeployAnimal(0, {2, 5});
    // Hatching, then the chick's hatching animation, then a little walk.
    const UnitTemplateCatalog& authored = UnitTemplates();
    // The wait is read from the unit templates, so retuned durations do not break the test. Where
    // a template sets neither value, it is 5.0 + 1.0 + 0.5 = 6.5 s.
    Seconds(authored.FindUnit("ChicEggUnit")->tuning.value("hatchDuration", 5.0) +
            authored.FindUnit("HatchedChicUnit")->tuning.value("animationTimer", 1.0) + 0.5);
    const auto hatched = scene->FindObjectsOfType<HatchedEntity>();
    ASSERT_FALSE(hatched.empty());
    const float walked = hatched[0]->transform().position().y;
    Frame();
    // Bob's units walk towards lower y. Seeing one move before the result is what gives the later
    // standing-still checks their meaning.
    ASSERT_LT(hatched[0]->transform().position().y, walked);

    b->lives = 0;
    Frame();
    ASSERT_TRUE(RulesOf(room)->isMatchEnded.get());
    // Positions are taken after the frame that ended the match, so the last step before the result
    // is not counted as movement. The Refs show whether a unit has vanished in the meantime.
    std::vector<std::pair<engine::Ref<HatchedEntity>, engine::Vec3>> standing;
    for (HatchedEntity* h : scene->FindObjectsOfType<HatchedEntity>())
        standing.emplace_back(h, h->transform().position());
    // Deploys are still accepted; the new unit stands too, and a new dragon wakes no one.
    b->GiveAnimal(1, Animal(ids::kLamb));
    b->DeployAnimal(1, {1, 5});
    EXPECT_FALSE(b->animals()[1].has_value());
    engine::Ref<AnimalEntity> lamb = field->GetAnimals(1).back();
    const engine::Vec3 lambAt = lamb->transform().position();
    a->GiveAnimal(0, Animal(ids::kCow));
    a->DeployAnimal(0, {4, 0});
    a->GiveAnimal(1, Animal(ids::kDrake));
    a->DeployAnimal(1, {4, 1});
    // Kept below the 9.5 s after which the room ends, because the units and players are still read
    // afterwards.
    Seconds(9.0);
    EXPECT_EQ(a->lives.get(), 100);
    for (const auto& [unit, at] : standing) {
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->transform().position(), at);
    }
    ASSERT_TRUE(lamb);
    EXPECT_EQ(lamb->transform().position(), lambAt);
    // The cow set down after the result has produced nothing, so standing units do not act either.
    EXPECT_TRUE(field->GetMilks(0).empty());
}

// Runs a fresh room per row, from the countdown to the unloading. In overtime both sides lose a
// life a second: 5 against 3 ends at 2 against 0, so team 0 wins with 2 lives. With equal lives
// both reach 0 together, and then the team that was hit first in regulation loses. If neither was
// hit, it is a draw without trophies.
TEST_F(MatchRoomTest, EveryWayAMatchEndsWithItsTrophies) {
    struct Case {
        const char* name;
        int32_t lives0, lives1;
        float timer;
        int32_t firstHit;  // team that loses a life first in regulation, -1 for none
        int32_t winner;
        int32_t winnerLives, winnerChange, loserChange;
        bool overtime;
    };
    const Case cases[] = {
        {"knock-out in regulation", 45, 0, 180.0f, -1, 0, 45, 22, 17, false},
        {"team 1 knocks out team 0", 0, 61, 180.0f, -1, 1, 61, 30, 23, false},
        {"overtime", 5, 3, 1.0f, -1, 0, 2, 20, 15, true},
        {"double knock-out, team 1 hit first", 3, 3, 1.0f, 1, 0, 0, 20, 15, true},
        {"double knock-out, team 0 hit first", 3, 3, 1.0f, 0, 1, 0, 20, 15, true},
        {"draw", 2, 2, 1.0f, -1, -1, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture collects results for the whole test, so the list is emptied to let each case
        // expect exactly one.
        results.clear();
        MatchManager* room = LoadRoom();
        GameManager* rules = RulesOf(room);
        // Set before the joins, because the timer stands still during the countdown. A value of
        // 1.0 leaves about a second of regulation before overtime.
        rules->matchTimer = c.timer;
        EXPECT_FALSE(room->AddPlayer("alice"));
        EXPECT_TRUE(room->AddPlayer("bob"));
        PlayerAPI* p0 = Player(room, "alice");
        PlayerAPI* p1 = Player(room, "bob");
        // Lives set during the countdown are the starting point, not damage.
        p0->lives = c.firstHit >= 0 ? c.lives0 + 1 : c.lives0;
        // One extra life is added where a first hit is staged, as both sides lose one below. A row
        // with 3 and 3 starts at 4 and 4 and is back at 3 and 3 before overtime.
        p1->lives = c.firstHit >= 0 ? c.lives1 + 1 : c.lives1;
        Seconds(5.6);
        // A row that starts with 0 lives is decided as soon as the match begins, so it may already
        // have ended here.
        ASSERT_TRUE(rules->GetIsMatchActive() || rules->isMatchEnded.get());
        if (c.firstHit >= 0) {
            PlayerAPI* hit = c.firstHit == 0 ? p0 : p1;
            PlayerAPI* other = c.firstHit == 0 ? p1 : p0;
            hit->lives = hit->lives - 1;
            // The frame between the two hits lets the rules see them apart. The first one seen
            // decides FirstDamageTeam, and the second must not overwrite it.
            Frame();
            other->lives = other->lives - 1;
            Frame();
            EXPECT_EQ(rules->FirstDamageTeam(), c.firstHit);
        }
        for (int i = 0; i < 400 && !rules->isMatchEnded.get(); ++i) Frame();
        ASSERT_TRUE(rules->isMatchEnded.get());
        EXPECT_EQ(rules->isOvertime.get(), c.overtime);
        ASSERT_EQ(results.size(), 1u);
        const RecordedResult& r = results[0];
        EXPECT_EQ(r.matchUuid, room->matchID);
        EXPECT_EQ(r.winner.has_value(), c.winner != -1);
        if (c.winner != -1) {
            EXPECT_EQ(*r.winner, c.winner == 0 ? "alice" : "bob");
            EXPECT_EQ(*r.loser, c.winner == 0 ? "bob" : "alice");
        }
        EXPECT_EQ(r.winnerLives, c.winnerLives);
        EXPECT_EQ(r.winnerTrophyChange, c.winnerChange);
        EXPECT_EQ(r.loserTrophyChange, c.loserChange);
        EXPECT_EQ(rules->Analytics()->winnerTeam, c.winner);
        EXPECT_GE(p0->lives.get(), 0);
        EXPECT_GE(p1->lives.get(), 0);
        // Each room ends and unloads before the next one plays.
        engine::Ref<engine::Scene> scene(room->gameObject().scene());
        const size_t ended = CountAction("end_match");
        // 9.5 s until the room ends and 2 s until its release make 11.5 s; the rest is a margin of
        // two frames.
        Seconds(11.6);
        ASSERT_TRUE(FramesUntil([&] { return !scene && CountAction("end_match") == ended + 1; }));
    }
    // Rooms of all six cases must have left the registry, not just the last one.
    EXPECT_TRUE(MatchManager::ActiveMatches().empty());
}

TEST_F(MatchRoomTest, TrophyChangesComeFromTheWinnersLives) {
    struct Case {
        int32_t lives, winner, loser;
    };
    // 41 and 0 lives give the same 20 and 15, so both changes have a lower bound. 61 and 60 share
    // a gain of 30 but differ in the loss, 23 against 22, so the loss cannot be derived from the
    // rounded gain.
    const Case cases[] = {{100, 30, 25}, {61, 30, 23}, {60, 30, 22},
                          {45, 22, 17},  {41, 20, 15}, {0, 20, 15}};
    for (const Case& c : cases) {
        EXPECT_EQ(GameManager::WinnerTrophyChange(c.lives), c.winner) << c.lives;
        EXPECT_EQ(GameManager::LoserTrophyChange(c.lives), c.loser) << c.lives;
    }
}

TEST_F(MatchRoomTest, JoinsReconnectsAndTheFreeAnimalTimer) {
    MatchManager* room = LoadRoom();
    int started = 0;
    std::vector<std::string> reconnected;
    room->onBothPlayersJoined.Subscribe([&] { ++started; });
    room->onPlayerReconnected.Subscribe([&](const std::string& id) { reconnected.push_back(id); });
    EXPECT_FALSE(room->AddPlayer("alice"));
    // A repeated id is accepted with true but neither raises the count nor starts the match, so
    // one player cannot fill both seats. It is not reported as a reconnect either, since that
    // begins with the start.
    EXPECT_TRUE(room->AddPlayer("alice"));  // the same id again before the start: not counted
    EXPECT_EQ(room->playerCount, 1);
    EXPECT_TRUE(reconnected.empty());
    EXPECT_TRUE(room->AddPlayer("bob"));
    EXPECT_FALSE(room->AddPlayer("carol"));
    EXPECT_EQ(started, 1);
    // The refused third id still raised the count to 3, so playerCount is not a count of seated
    // players.
    EXPECT_EQ(room->playerCount, 3);
    EXPECT_TRUE(room->AddPlayer("bob"));
    EXPECT_EQ(reconnected, std::vector<std::string>{"bob"});
    // The two ids joined at the start got a state object and a fetch; a reconnect fetches again.
    ASSERT_TRUE(FramesUntil([&] { return standIn.RequestsTo("/rest/v1/profiles").size() == 3; }));
    std::vector<std::string> fetched;
    for (const auto& r : standIn.RequestsTo("/rest/v1/profiles"))
        for (const auto& [key, value] : r.queryItems)
            if (key == "id") fetched.push_back(value);
    // The requests come in the order of the joins, and the refused third id has caused none.
    EXPECT_EQ(fetched, (std::vector<std::string>{"eq.alice", "eq.bob", "eq.bob"}));
    room->RemovePlayer();  // after the start a leave only lowers the count
    EXPECT_TRUE(room->HasStarted());
    EXPECT_EQ(room->joinedPlayerUuids.size(), 3u);
    EXPECT_EQ(CountAction("update_room_slots"), 0u);

    Seconds(5.6);
    PlayerAPI* a = Player(room, "alice");
    ASSERT_NE(a, nullptr);
    // A full inventory holds the countdown at 0; a freed slot is refilled in the next frame.
    for (int32_t slot = 0; slot < PlayerAPI::kSlotCount; ++slot)
        a->GiveAnimal(slot, Animal(ids::kCapybara));
    // 2.0 s is longer than the 1.8 s interval, so the countdown has certainly run out and is
    // waiting for a free slot.
    Seconds(2.0);
    EXPECT_FLOAT_EQ(a->nextAnimalTimeLeft(), 0.0f);
    a->DeployAnimal(6, {4, 3});
    EXPECT_EQ(CountAnimals(a), 7);
    Frame();
    EXPECT_EQ(CountAnimals(a), 8);
    EXPECT_TRUE(a->animals()[6].has_value());
    // The refill starts a full new interval; the time spent waiting at 0 is not credited to the
    // next animal.
    EXPECT_FLOAT_EQ(a->nextAnimalTimeLeft(), 1.8f);
    // An id-0 record counts as an empty slot.
    a->GiveAnimal(2, Animal(0));
    // 37 frames, one more than the 36 that the interval takes.
    Seconds(1.85);
    EXPECT_NE(a->animals()[2]->id, 0);
}

TEST_F(MatchRoomTest, AMatchEveryPlayerLeftPlaysOnToItsResultAndLogsIt) {
    MatchManager* room = LoadRoom();
    StartMatch(room);
    const std::string id = room->matchID;
    const std::string left = "[MatchManager] Every player has left match " + id +
                             "; it plays on to its result for a player who comes back.";
    LogCapture log;
    room->RemovePlayer();
    // The count goes from 2 to 1 here and to 0 with the next leave, and the line is written at 0.
    EXPECT_FALSE(log.Contains(LogLevel::Info, left)) << "one player is still there";
    room->RemovePlayer();
    EXPECT_TRUE(log.Contains(LogLevel::Info, left));
    // Nobody plays: regulation runs out and overtime takes a life a second from both alike.
    RulesOf(room)->matchTimer = 1.0f;
    ASSERT_TRUE(TimeUntil([&] { return RulesOf(room)->isOvertime.get(); }, 5));
    // Lowered once overtime has begun, so about three seconds finish the match instead of well
    // over a minute. Equal lives lead to a draw.
    Player(room, "alice")->lives = 3;
    Player(room, "bob")->lives = 3;
    EXPECT_TRUE(TimeUntil([&] { return RulesOf(room)->isMatchEnded.get(); }, 10));
    // The expected line is built with the result's own Text(), so this checks the values and not
    // their wording: no winner, no loser, and zero for the lives and both changes.
    EXPECT_TRUE(log.Contains(
        LogLevel::Info,
        "[GameManager] Match " + id +
            " ended: " + GameManager::MatchResult{id, std::nullopt, std::nullopt, 0, 0, 0}.Text()));
    // Its end releases the room as any match's does.
    EXPECT_TRUE(TimeUntil(
        [&] { return !MatchManager::ActiveMatches().contains(room->GetMatchGUID()); }, 20));
    EXPECT_EQ(CountAction("end_match"), 1u);
}

TEST_F(MatchRoomTest, ALeaveBeforeTheStartResetsTheRoomInTheStore) {
    MatchManager* room = LoadRoom();
    LogCapture log;
    EXPECT_FALSE(room->AddPlayer("alice"));
    room->RemovePlayer();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[MatchManager] Player left queue for match " +
                                                 room->matchID +
                                                 ", resetting and restarting match room."));
    // The count and the joined ids are cleared at once, without waiting for the store.
    EXPECT_EQ(room->playerCount, 0);
    EXPECT_TRUE(room->joinedPlayerUuids.empty());
    ASSERT_TRUE(FramesUntil([&] { return CountAction("update_room_slots") == 1; }));
    const auto bodies = RoomStoreBodies();
    const auto it = std::find_if(bodies.begin(), bodies.end(),
                                 [](const auto& b) { return b["action"] == "update_room_slots"; });
    // Both players go out as explicit nulls and the state as the number 0. The text comparison
    // also fixes the order of the keys.
    EXPECT_EQ(it->dump(), R"({"action":"update_room_slots","gameID":")" + room->matchID +
                              R"(","player1":null,"player2":null,"state":0})");
    // The success line is written after the store has answered, so it needs more frames than the
    // arrival of the request did.
    ASSERT_TRUE(FramesUntil([&] {
        return log.Contains(LogLevel::Info, "[MatchManager] Match " + room->matchID +
                                                " reset to open state in Redis.");
    }));
}

class StuckPlayerPollTest : public MatchRoomTest {
  protected:
    /// Settled 20 Hz frames until the condition holds: each reading's reply is in before the
    /// clock moves on, however slow the stand-in's thread.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds) {
        // The bound is engine time turned into frames: 60 s allow 1,200 of them. A condition that
        // holds at the start steps none.
        for (int i = 0; i < static_cast<int>(maxSeconds / 0.05) && !done(); ++i) SettledFrame();
        return done();
    }
};

TEST_F(StuckPlayerPollTest, AMissingHumanSecondPlayerLosesOnlyTheirSlotAtTheNinthReading) {
    MatchManager* room = LoadRoom();
    // Replaces the row registered by LoadRoom with one that names both players, while just alice
    // joins the room.
    standIn.SetRoom(
        room->matchID,
        {{"IP_ADDRESS", "h:1"}, {"STATE", "1"}, {"PLAYER1", "alice"}, {"PLAYER2", "carol"}});
    room->AddPlayer("alice");
    LogCapture log;
    ASSERT_TRUE(RunUntil([&] { return CountAction("update_room_slots") == 1; }, 60.0));
    // Eight readings have to pass without a change before the ninth acts, so a slow second player
    // gets that much time to connect.
    EXPECT_EQ(CountAction("get_room_status"), 9u);
    EXPECT_TRUE(log.Contains(
        LogLevel::Info,
        "[MatchManager] PLAYER2 carol failed to connect within timeout. Clearing slot."));
    const auto bodies = RoomStoreBodies();
    // Alice keeps her slot and the state goes back to 0, so the room is open for another opponent.
    EXPECT_EQ(bodies.back().dump(), R"({"action":"update_room_slots","gameID":")" + room->matchID +
                                        R"(","player1":"alice","player2":null,"state":0})");
    ASSERT_TRUE(RunUntil(
        [&] { return log.ContainsSubstring(LogLevel::Info, "Updated Redis slots"); }, 5.0));
    EXPECT_TRUE(
        log.Contains(LogLevel::Info,
                     "[MatchManager] Updated Redis slots on server: PLAYER1=alice, PLAYER2=null"));
    EXPECT_EQ(room->joinedPlayerUuids, std::vector<std::string>{"alice"});
    EXPECT_EQ(standIn.Rooms()[room->matchID]["PLAYER2"], nullptr);
}

TEST_F(StuckPlayerPollTest, AMissingFirstPlayerResetsTheRoomAndEndsThePoll) {
    MatchManager* room = LoadRoom();
    standIn.SetRoom(
        room->matchID,
        {{"IP_ADDRESS", "h:1"}, {"STATE", "1"}, {"PLAYER1", "dave"}, {"PLAYER2", nullptr}});
    // Nobody joins in this test, so the first player named in the row is the one missing, and the
    // room is emptied instead of one slot.
    ASSERT_TRUE(RunUntil([&] { return CountAction("update_room_slots") == 1; }, 60.0));
    EXPECT_EQ(CountAction("get_room_status"), 9u);
    EXPECT_EQ(RoomStoreBodies().back()["player1"], nullptr);
    // A condition that is never true makes this a plain wait of 10 s, so the result is ignored. No
    // further reading may arrive during it.
    RunUntil([] { return false; }, 10.0);
    EXPECT_EQ(CountAction("get_room_status"), 9u);
}

TEST_F(StuckPlayerPollTest, ABotSecondPlayerIsSeatedFromTheRowOnceTheFirstHasJoined) {
    std::vector<std::string> bots;
    // The hook notes which id was seated. The team is checked inside it because it must already be
    // set when the bot takes over its player.
    hosting.seatBot = [&](PlayerAPI& api, const std::string& uuid) {
        bots.push_back(uuid);
        EXPECT_EQ(api.team.get(), 1);
    };
    MatchManager* room = LoadRoom();
    standIn.SetRoom(
        room->matchID,
        {{"IP_ADDRESS", "h:1"}, {"STATE", "1"}, {"PLAYER1", "alice"}, {"PLAYER2", "bot_cowChic"}});
    LogCapture log;
    ASSERT_TRUE(RunUntil([&] { return CountAction("get_room_status") == 1; }, 10.0));
    // This wait is expected to run its full 5 s, so its result is dropped and the state is checked
    // on the next line. A bot in the row alone must not start the match.
    RunUntil([&] { return room->HasStarted(); }, 5.0);
    EXPECT_FALSE(room->HasStarted());  // PLAYER1 has not joined yet
    room->AddPlayer("alice");
    ASSERT_TRUE(RunUntil([&] { return room->HasStarted(); }, 10.0));
    EXPECT_TRUE(log.Contains(
        LogLevel::Info,
        "[MatchManager] PLAYER2 is bot 'bot_cowChic' and PLAYER1 has joined. Adding bot player."));
    EXPECT_EQ(bots, std::vector<std::string>{"bot_cowChic"});
    EXPECT_NE(Player(room, "bot_cowChic"), nullptr);
    const size_t readings = CountAction("get_room_status");
    // 7 s without a new reading, although readings came regularly before the start.
    RunUntil([] { return false; }, 7.0);
    EXPECT_EQ(CountAction("get_room_status"), readings);  // the poll ends with the start
}

TEST_F(MatchRoomTest, LocalTestModeSkipsTheStoreButStillUnloads) {
    // Set before the room is loaded, so the room is in this mode from its first frame and does not
    // ask the store about its row.
    hosting.localTestMode = true;
    MatchManager* room = LoadRoom(false);
    engine::Ref<engine::Scene> scene(room->gameObject().scene());
    LogCapture log;
    room->AddPlayer("local_a");
    // A leave before the start would normally reset the row; here it may do no more than write the
    // log line.
    room->RemovePlayer();
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "[MatchManager] Local Test Mode: Skipping ClearPlayerSlot."));
    StartMatch(room, "local_a", "bot_sheepCapybara");
    Player(room, "local_a")->lives = 0;
    // The same 9.5 s and 2 s as in a normal ending, with a margin of 0.1 s on each. Skipping the
    // store does not shorten them.
    Seconds(9.6 + 2.1);
    ASSERT_TRUE(FramesUntil([&] { return !scene; }));
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "[MatchManager] Local Test Mode: Skipping match deletion."));
    // Covers the whole test, so neither the polling, the leave nor the ending has sent a request
    // to the room store.
    EXPECT_TRUE(RoomStoreBodies().empty());
}

}  // namespace
}  // namespace zoo::match::testing

namespace zoo::match::testing {
namespace {

// Parsing needs no room or engine, so this is a plain test without the fixture. A JSON null gives
// an empty optional, and lower-case keys fill the same upper-case fields.
TEST(ServerRowDataTest, ReadsEitherLetterCaseAndNulls) {
    using Row = MatchManager::ServerRowData;
    const auto upper =
        Row::Parse(R"({"PLAYER1":"a","PLAYER2":null,"STATE":"1","IP_ADDRESS":"h:1"})");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->PLAYER1, std::optional<std::string>("a"));
    EXPECT_FALSE(upper->PLAYER2);
    EXPECT_EQ(upper->STATE, std::optional<std::string>("1"));
    const auto lower = Row::Parse(R"({"player1":"a","player2":"bot_cowChic","state":"0"})");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->PLAYER2, std::optional<std::string>("bot_cowChic"));
    EXPECT_FALSE(Row::Parse("not json"));
    // Valid JSON that is not an object is refused just like text that is not JSON.
    EXPECT_FALSE(Row::Parse("[1,2]"));
}

}  // namespace
}  // namespace zoo::match::testing
