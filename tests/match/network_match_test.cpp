#include <algorithm>
#include <array>
#include <climits>
#include <deque>
#include <map>
#include <random>

#include "match/animal_network_transform.h"
#include "match/motion_sender.h"
#include "match/networked_emote.h"
#include "match/player_controller.h"
#include "match_fixture.h"
#include "net/network_client.h"
#include "net/network_connection.h"
#include "platform/gzip.h"

namespace zoo::match::testing {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::Vec2;
using engine::Vec2Int;
using engine::Vec3;

std::string Text(engine::Vec2 p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

/// One player's client: its own connection over loopback and its own copy of the game scene.
struct Peer {
    std::string uuid;
    net::NetworkClient net;

    PlayerController* Controller() const {
        net::NetworkIdentity* local = net.localPlayer();
        return local != nullptr ? local->gameObject().GetComponent<PlayerController>() : nullptr;
    }
    template <class T>
    T* CopyOf(const engine::Component& serverSide) const {
        const uint32_t id = serverSide.gameObject().GetComponent<net::NetworkIdentity>()->netId();
        net::NetworkIdentity* copy = net.FindSpawned(id);
        return copy != nullptr ? copy->gameObject().GetComponent<T>() : nullptr;
    }
    template <class T>
    int Count() const {
        int n = 0;
        for (const auto& [id, identity] : net.spawned())
            n += identity->gameObject().template GetComponent<T>() != nullptr ? 1 : 0;
        return n;
    }
};

/// A match room on a WebSocket server, admitted into the way the hosting layer does it: each
/// connection gets a `PlayerController` in the room with its user id and joins the room.
class NetworkMatchTest : public MatchTest {
  protected:
    NetworkMatchTest() : MatchTest(true) {}

    void SetUp() override {
        standIn.SetRows("profiles", {{{"id", "alice"}, {"username", "Alice"}, {"trophies", 40}},
                                     {{"id", "bob"}, {"username", "Bob"}, {"trophies", 10}}});
        presentation.receiveEmote = [this](int32_t team, const std::string& text) {
            shownEmotes.emplace_back(team, text);
        };
        presentation.showEndGame = [this](int32_t w, int32_t wt, int32_t lt) {
            endScreens.push_back({w, wt, lt});
        };
        room = LoadRoom();
        admitInto = room;
        server->onAddPlayer = [this](net::NetworkConnectionToClient& conn) {
            const std::string uuid = pendingUuids.at(conn.connectionId);
            engine::GameObject* go = engine::Instantiate(kPlayerControllerTemplate, Vec3{}, 0.0f,
                                                         admitInto->gameObject().scene());
            admitInto->AssignNetworkMatch(*go);
            go->GetComponent<PlayerController>()->playerUuid = uuid;
            server->AddPlayerForConnection(conn, *go);
            admittedInto[conn.connectionId] = admitInto;
            admitInto->AddPlayer(uuid);
        };
        // As the network manager does: a closing connection gives its room's seat up.
        server->onDisconnected = [this](net::NetworkConnectionToClient& conn) {
            auto it = admittedInto.find(conn.connectionId);
            if (it != admittedInto.end() && it->second) it->second->RemovePlayer();
        };
        server->onConnected = [this](net::NetworkConnectionToClient& conn) {
            pendingUuids[conn.connectionId] = connecting;
        };
    }
    void TearDown() override {
        presentation.receiveEmote = nullptr;
        presentation.showEndGame = nullptr;
        for (Peer* p : {&a, &b}) p->net.Disconnect();
        // The server outlives this fixture's members; its shutdown must not call back into them.
        server->onDisconnected = nullptr;
        server->onAddPlayer = nullptr;
        server->onConnected = nullptr;
    }

    void Join(Peer& peer, const std::string& uuid) {
        peer.uuid = uuid;
        connecting = uuid;
        peer.net.onConnected = [&peer] {
            engine::AsyncOperation load = engine::SceneManager::LoadSceneAsync(
                kGameSceneName, engine::LoadSceneMode::Additive,
                engine::LocalPhysicsMode::Physics2D);
            peer.net.SetLoadingScene(load, kGameSceneName);
            peer.net.Ready();
            peer.net.AddPlayer();
        };
        peer.net.Connect(std::make_unique<net::WebSocketClientTransport>(), "127.0.0.1",
                         server->port(), false);
        ASSERT_TRUE(Until([&] { return peer.Controller() != nullptr; }));
        ASSERT_TRUE(Until([&] { return peer.Controller()->playerUuid.get() == uuid; }));
    }

    /// Settled 20 Hz frames until the condition holds: a profile the stand-in's thread is slow
    /// to send still comes before the send interval that carries it. Past `maxFrames` the
    /// engine clock stops and zero-length frames wait, by wall time, for the sockets.
    bool Until(const std::function<bool()>& done, int maxFrames = 400) {
        for (int i = 0; i < maxFrames && !done(); ++i) SettledFrame();
        return done() || FramesUntil(done);
    }
    /// A few frames for anything in flight to arrive (used before checking that nothing did).
    void Drain() {
        for (int i = 0; i < 20; ++i) Frame();
    }

    MatchManager* room = nullptr;
    /// The room the next connection is admitted into.
    MatchManager* admitInto = nullptr;
    std::map<int, engine::Ref<MatchManager>> admittedInto;
    Peer a, b;
    std::map<int, std::string> pendingUuids;
    std::string connecting;
    std::vector<std::pair<int32_t, std::string>> shownEmotes;
    std::vector<std::array<int32_t, 3>> endScreens;
};

/// Both players admitted and each client bound to its own state.
class StartedNetworkMatchTest : public NetworkMatchTest {
  protected:
    void SetUp() override {
        NetworkMatchTest::SetUp();
        Join(a, "alice");
        Join(b, "bob");
        ASSERT_TRUE(room->HasStarted());
        alice = Player(room, "alice");
        bob = Player(room, "bob");
        ASSERT_NE(alice, nullptr);
        ASSERT_NE(bob, nullptr);
        ASSERT_TRUE(Until([&] { return a.Controller()->clientAPI && b.Controller()->clientAPI; }));
        field = FieldOf(room);
    }
    /// Alice's client merges two lambs in slots 0 and 1; true once the server's slot 1 holds
    /// the sheep.
    bool MergeTwoLambsByCommand() {
        alice->GiveAnimal(0, Animal(ids::kLamb));
        alice->GiveAnimal(1, Animal(ids::kLamb));
        a.Controller()->Merge(0, 1);
        return Until(
            [&] { return alice->animals()[1] == std::optional<Animal>(Animal(ids::kSheep)); });
    }

    PlayerAPI* alice = nullptr;
    PlayerAPI* bob = nullptr;
    BattleField* field = nullptr;
};

TEST_F(NetworkMatchTest, ACommandBeforeTheSecondJoinIsDropped) {
    Join(a, "alice");
    a.Controller()->Emote("too early");
    Drain();
    EXPECT_FALSE(room->HasStarted());
    EXPECT_TRUE(room->gameObject().scene()->FindObjectsOfType<NetworkedEmote>().empty());
}

TEST_F(StartedNetworkMatchTest, EachClientBindsItsOwnStateAndSeesTheProfiles) {
    EXPECT_EQ(a.Controller()->clientAPI.get(), a.CopyOf<PlayerAPI>(*alice));
    EXPECT_EQ(b.Controller()->clientAPI.get(), b.CopyOf<PlayerAPI>(*bob));
    EXPECT_EQ(b.Controller()->clientAPI->team.get(), 1);
    ASSERT_TRUE(Until([&] { return b.CopyOf<PlayerAPI>(*alice)->username.get() == "Alice"; }));
}

TEST_F(StartedNetworkMatchTest, AMergeCommandReachesOnlyTheOwnersInventory) {
    ASSERT_TRUE(MergeTwoLambsByCommand());
    EXPECT_FALSE(alice->animals()[0].has_value());
    ASSERT_TRUE(Until([&] {
        return a.Controller()->clientAPI->animals()[1] ==
               std::optional<Animal>(Animal(ids::kSheep));
    }));
    EXPECT_TRUE(std::all_of(b.CopyOf<PlayerAPI>(*alice)->animals().begin(),
                            b.CopyOf<PlayerAPI>(*alice)->animals().end(),
                            [](const auto& slot) { return !slot.has_value(); }));
}

TEST_F(StartedNetworkMatchTest, DeployedUnitsShowTurnedForTeamOneAndGlideToTheirPosition) {
    // A standing cow shows at the server position for team 0, turned for team 1.
    alice->GiveAnimal(2, Animal(ids::kCow));
    a.Controller()->DeployAnimal(2, {1, 3});
    ASSERT_TRUE(Until([&] { return field->GetAnimals(0).size() == 1; }));
    AnimalEntity* cow = field->GetAnimals(0)[0].get();
    const Vec3 at = field->GetWorldPosition({1, 3});
    ASSERT_TRUE(
        Until([&] { return a.CopyOf<AnimalEntity>(*cow) && b.CopyOf<AnimalEntity>(*cow); }));
    // Placed at once on arrival, without gliding in from the origin.
    EXPECT_EQ(a.CopyOf<AnimalEntity>(*cow)->transform().position(), at);
    EXPECT_EQ(b.CopyOf<AnimalEntity>(*cow)->transform().position(), (Vec3{-at.x, -at.y, at.z}));
    EXPECT_TRUE(alice->animals()[2] == std::nullopt);

    // A moved unit glides: each client frame covers f = 0.05 s x 15 = 0.75 of the way left.
    cow->transform().SetPosition(at + Vec3{0.0f, 1.0f, 0.0f});
    auto* seen = b.CopyOf<AnimalNetworkTransform>(*cow);
    const Vec3 turned{-at.x, -at.y - 1.0f, at.z};
    ASSERT_TRUE(Until([&] { return seen->GetTargetPosition() == turned; }));
    float left = Vec3::Distance(seen->transform().position(), turned);
    ASSERT_GT(left, 0.01f);
    for (int i = 0; i < 3; ++i) {
        Frame();
        const float now = Vec3::Distance(seen->transform().position(), turned);
        EXPECT_NEAR(now, left * 0.25f, 1e-4f);
        left = now;
    }
    EXPECT_EQ(a.CopyOf<AnimalNetworkTransform>(*cow)->GetTargetPosition(),
              at + Vec3(0.0f, 1.0f, 0.0f));
    // The server's own object is never moved by its carrier.
    EXPECT_EQ(cow->transform().position(), at + Vec3(0.0f, 1.0f, 0.0f));
    seen->invertXAsWell = false;
    EXPECT_EQ(seen->GetTargetPosition(), (Vec3{at.x, -at.y - 1.0f, at.z}));

    // A walking unit goes up the board for its owner and down the screen for team 1.
    alice->GiveAnimal(3, Animal(ids::kSheep));
    a.Controller()->DeployAnimal(3, {3, 0});
    ASSERT_TRUE(Until([&] { return field->GetAnimals(0).size() == 2; }));
    engine::Ref<AnimalEntity> walker = field->GetAnimals(0)[1];
    const Vec3 start = field->GetWorldPosition({3, 0});
    ASSERT_TRUE(Until([&] {
        auto* mine = a.CopyOf<AnimalEntity>(*walker);
        auto* theirs = b.CopyOf<AnimalEntity>(*walker);
        return mine && theirs && mine->transform().position().y > start.y + 0.2f &&
               theirs->transform().position().y < -start.y - 0.2f;
    }));
}

TEST_F(StartedNetworkMatchTest, BothClientsShowEveryUnitWhereTheServerHasItOverAWholeMatch) {
    GameManager* rules = RulesOf(room);
    ASSERT_TRUE(Until([&] { return rules->GetIsMatchActive(); }, 200));
    struct SlowedTime {
        ~SlowedTime() { engine::Time::SetTimeScale(1.0f); }
    } restore;
    constexpr double kFrame = 1.0 / 60.0;
    // A send interval and two frames: the most a client's values are behind the server's.
    constexpr double kBehind = 0.05 + 2 * kFrame;
    constexpr float kNear = static_cast<float>(MotionSender::kTolerance) + 1e-3f;
    struct Track {
        std::deque<Vec2> recent;
        double movedAside = -1e9;
    };
    std::map<uint32_t, Track> tracks;
    const std::array<int32_t, 10> kinds = {
        ids::kLamb, ids::kSheep,    ids::kChic,      ids::kCalf,    ids::kBull,
        ids::kCow,  ids::kCapybara, ids::kBulldozer, ids::kHolyCow, ids::kDrake};
    std::mt19937 random(27);
    int strays = 0;
    std::string firstStray;
    float farthest = 0.0f;
    std::string farthestAt;
    double nextDeploy = 0.0;
    const double start = engine::Time::unscaledTime();
    while (!rules->isMatchEnded.get() && engine::Time::unscaledTime() - start < 400.0) {
        const double now = engine::Time::unscaledTime();
        const double played = now - start;
        // A stretch of slowed play.
        engine::Time::SetTimeScale(played > 10.0 && played < 14.0 ? 0.5f : 1.0f);
        if (played >= nextDeploy) {
            nextDeploy = played + 1.5;
            for (PlayerAPI* player : {alice, bob}) {
                const int32_t team = player->team;
                player->GiveAnimal(7, Animal(kinds[random() % kinds.size()]));
                player->DeployAnimal(7, {static_cast<int32_t>(random() % 5),
                                         static_cast<int32_t>(random() % 5) + 5 * team});
            }
        }
        Frame(kFrame);
        const double t = engine::Time::unscaledTime();
        for (const auto& [netId, identity] : server->spawned()) {
            auto* carrier = identity->gameObject().GetComponent<AnimalNetworkTransform>();
            auto* unit = identity->gameObject().GetComponent<AnimalEntity>();
            if (carrier == nullptr || unit == nullptr) continue;
            const Vec2 at = unit->transform().position().xy();
            // A new unit may be pushed aside before its first frame (a bulldozer deployed
            // with it): its copy glides from the spawn.
            auto [found, added] = tracks.try_emplace(netId);
            Track& track = found->second;
            if (added) track.movedAside = t;
            // Moved by more than its own walk of this frame: pushed aside, or a lane's end.
            const Vec2 walked = unit->velocity() * engine::Time::deltaTime();
            if (!track.recent.empty() &&
                Vec2::Distance(track.recent.back() + walked, at) > MotionSender::kTolerance)
                track.movedAside = t;
            track.recent.push_back(at);
            if (track.recent.size() > static_cast<size_t>(kBehind / kFrame) + 1)
                track.recent.pop_front();
            for (const Peer* peer : {&a, &b}) {
                const auto* copy = peer->CopyOf<AnimalNetworkTransform>(*carrier);
                if (copy == nullptr) continue;
                // The server is active in this process, so the copies' own scripts would walk
                // them too; on a player's machine only the carrier moves them.
                if (auto* own = peer->CopyOf<AnimalEntity>(*unit); own->enabled())
                    own->SetEnabled(false);
                // Team 1's view turned back into the server's coordinates.
                const float turn = peer == &b ? -1.0f : 1.0f;
                const Vec2 target = copy->GetTargetPosition().xy() * turn;
                const Vec2 shown = copy->transform().position().xy() * turn;
                if (t - track.movedAside <= kBehind) continue;
                const bool follows =
                    std::any_of(track.recent.begin(), track.recent.end(),
                                [&](Vec2 p) { return Vec2::Distance(p, target) <= kNear; });
                if (!follows && strays++ == 0) {
                    firstStray = "unit " + std::to_string(netId) + " at " + std::to_string(played) +
                                 " s: server " + Text(at) + ", client of team " +
                                 std::to_string(peer == &b) + " " + Text(target);
                }
                // The glide needs a moment to close a push aside.
                if (t - track.movedAside > 0.5 && Vec2::Distance(shown, at) > farthest) {
                    farthest = Vec2::Distance(shown, at);
                    farthestAt = "unit " + std::to_string(netId) + " at " + std::to_string(played) +
                                 " s: server " + Text(at) + ", shown " + Text(shown);
                }
            }
        }
    }
    ASSERT_TRUE(rules->isMatchEnded.get()) << "the match did not end by knock-out";
    EXPECT_GT(tracks.size(), 40u);
    EXPECT_EQ(strays, 0) << firstStray;
    // The glide's steady lag behind the fastest walk, and a frame of the network.
    EXPECT_LT(farthest, 0.25f) << farthestAt;
    // The end stops every unit: each client settles exactly where the server holds it.
    Seconds(1.0);
    int standing = 0;
    for (const auto& [netId, identity] : server->spawned()) {
        auto* carrier = identity->gameObject().GetComponent<AnimalNetworkTransform>();
        if (carrier == nullptr) continue;
        const Vec2 at = carrier->transform().position().xy();
        for (const Peer* peer : {&a, &b}) {
            const auto* copy = peer->CopyOf<AnimalNetworkTransform>(*carrier);
            ASSERT_NE(copy, nullptr);
            const float turn = peer == &b ? -1.0f : 1.0f;
            EXPECT_LE(Vec2::Distance(copy->transform().position().xy() * turn, at), 1e-3f)
                << "unit " << netId << " at " << Text(at);
        }
        ++standing;
    }
    EXPECT_GT(standing, 0);
}

TEST_F(StartedNetworkMatchTest, TheShovelTakesTheOwnUnitAndItsPuffLeavesEveryClient) {
    bob->GiveAnimal(0, Animal(ids::kCow));
    b.Controller()->DeployAnimal(0, {2, 8});
    ASSERT_TRUE(Until([&] { return field->GetAnimals(1).size() == 1; }));
    engine::Ref<AnimalEntity> bobsCow = field->GetAnimals(1)[0];
    a.Controller()->UseShovel({2, 8});  // not alice's territory
    Drain();
    EXPECT_TRUE(bobsCow);
    b.Controller()->UseShovel({2, 8});
    ASSERT_TRUE(Until([&] { return !bobsCow; }));
    NetworkedVFX* puff = nullptr;
    for (const auto& [id, identity] : server->spawned())
        if (auto* vfx = identity->gameObject().GetComponent<NetworkedVFX>()) puff = vfx;
    ASSERT_NE(puff, nullptr);
    ASSERT_TRUE(
        Until([&] { return a.CopyOf<NetworkedVFX>(*puff) && b.CopyOf<NetworkedVFX>(*puff); }));
    const double placed = engine::Time::time();
    ASSERT_TRUE(
        Until([&] { return a.Count<NetworkedVFX>() == 0 && b.Count<NetworkedVFX>() == 0; }));
    // Gone 0.37 s after it was placed: the last frame before that still showed it.
    EXPECT_GE(engine::Time::time() - placed, 0.3);
    EXPECT_LE(engine::Time::time() - placed, 0.5);
}

TEST_F(StartedNetworkMatchTest, AnEmoteIsShownOnceByEachClient) {
    b.Controller()->Emote("gg");
    ASSERT_TRUE(Until([&] { return shownEmotes.size() == 2; }));
    Drain();
    EXPECT_EQ(shownEmotes, (std::vector<std::pair<int32_t, std::string>>{{1, "gg"}, {1, "gg"}}));
}

TEST_F(StartedNetworkMatchTest, TheKnockOutReachesBothClientsAndTheBackend) {
    // The room unloads itself some seconds after the end: keep what is needed of it.
    const std::string file = room->matchID + ".json.gz";
    ASSERT_TRUE(MergeTwoLambsByCommand());
    bob->lives = 0;
    ASSERT_TRUE(Until([&] { return endScreens.size() == 2; }));
    EXPECT_EQ(endScreens[0], (std::array<int32_t, 3>{0, 30, 25}));
    ASSERT_TRUE(FramesUntil([&] {
        return standIn.Object("match-analytics", file).has_value() &&
               standIn.Rows("matches").size() == 1 && standIn.Rows("profiles")[1]["trophies"] == 0;
    }));
    EXPECT_EQ(standIn.Rows("profiles")[0]["trophies"], 70);
    EXPECT_EQ(standIn.Rows("matches")[0]["winner"], "alice");
    const auto text = platform::GzipDecompress(*standIn.Object("match-analytics", file));
    ASSERT_TRUE(text);
    const auto record = nlohmann::ordered_json::parse(*text);
    EXPECT_EQ(record["winnerTeam"], 0);
    int merges = 0;
    for (const auto& e : record["events"]) merges += e[0] == 1;
    EXPECT_EQ(merges, 1);
}

TEST_F(StartedNetworkMatchTest, AReturningPlayerSeesTheStoppedTimersAtOnce) {
    // The result stops both timers mid-way: nothing moves them on any more, so only what a
    // newcomer is given at its spawn can show them.
    Seconds(5.5 + 0.9);
    bob->lives = 0;
    Frame();
    const GameManager* rules = RulesOf(room);
    ASSERT_FALSE(rules->GetIsMatchActive());
    const float timeLeft = alice->nextAnimalTimeLeft();
    ASSERT_GT(timeLeft, 0.5f);
    ASSERT_LT(timeLeft, 1.3f);
    a.net.Disconnect();
    ASSERT_TRUE(Until([&] { return server->connections().size() == 1; }));
    Peer again;
    Join(again, "alice");
    // Two seconds of frames, well before the room ends 9.5 s after the result.
    ASSERT_TRUE(Until(
        [&] {
            PlayerAPI* copy = again.CopyOf<PlayerAPI>(*alice);
            return copy != nullptr && copy->nextAnimalTimeLeft() == timeLeft;
        },
        40));
    const auto* clock = again.CopyOf<GameManager>(*rules);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->matchTimer.get(), rules->matchTimer.get());
    Drain();
    EXPECT_EQ(again.CopyOf<PlayerAPI>(*alice)->nextAnimalTimeLeft(), timeLeft);
    again.net.Disconnect();
}

TEST_F(NetworkMatchTest, MalformedCommandsAreRefusedWithoutTouchingAnyone) {
    Join(a, "alice");
    Join(b, "bob");
    PlayerAPI* alice = Player(room, "alice");
    PlayerAPI* bob = Player(room, "bob");
    ASSERT_TRUE(Until([&] { return a.Controller()->clientAPI && b.Controller()->clientAPI; }));
    alice->GiveAnimal(0, Animal(ids::kCow));
    bob->GiveAnimal(0, Animal(ids::kCow));
    const auto aliceBefore = alice->animals();
    const auto bobBefore = bob->animals();

    PlayerController* c = a.Controller();
    const std::vector<std::function<void()>> refused = {
        [c] { c->Merge(-1, 0); },
        [c] { c->Merge(0, 8); },
        [c] { c->Merge(INT_MIN, INT_MAX); },
        [c] { c->Merge(0, 0); },
        [c] {
            c->DeployAnimal(8, {1, 1});
        },
        [c] {
            c->DeployAnimal(-2147483647 - 1, {1, 1});
        },
        [c] {
            c->DeployAnimal(1, {1, 1});
        },  // empty slot
        [c] {
            c->DeployAnimal(0, {INT_MAX, INT_MIN});
        },
        [c] {
            c->DeployAnimal(0, {-1, 2});
        },
        [c] {
            c->DeployAnimal(0, {2, 7});
        },  // bob's side
        [c] {
            c->UseShovel({INT_MIN, INT_MAX});
        },
        [c] {
            c->UseShovel({2, 9});
        },
    };
    for (const auto& send : refused) send();
    // A controller that is not ours: the server drops what another client sends through it.
    PlayerController* bobsSeenByAlice = nullptr;
    for (const auto& [id, identity] : a.net.spawned())
        if (auto* pc = identity->gameObject().GetComponent<PlayerController>())
            if (pc->playerUuid.get() == "bob") bobsSeenByAlice = pc;
    ASSERT_NE(bobsSeenByAlice, nullptr);
    bobsSeenByAlice->DeployAnimal(0, {1, 7});
    bobsSeenByAlice->Merge(0, 5);
    Drain();
    EXPECT_EQ(alice->animals(), aliceBefore);
    EXPECT_EQ(bob->animals(), bobBefore);
    EXPECT_TRUE(FieldOf(room)->GetAnimals(0).empty());
    EXPECT_TRUE(FieldOf(room)->GetAnimals(1).empty());
    EXPECT_TRUE(a.net.isConnected());

    // An emote text is bounded; an empty text is an emote, an absent one is none.
    const std::string longest(PlayerAPI::kMaxEmoteBytes, 'z');
    c->Emote(longest + "z");
    c->Emote(longest);
    const uint8_t absentText[] = {0x00};
    a.net.SendCall(*c->netIdentity(), c->behaviourIndex, net::StableId("PlayerController.Emote"),
                   absentText);
    Drain();
    c->Emote("");
    ASSERT_TRUE(Until([&] { return shownEmotes.size() == 4; }));
    Drain();
    EXPECT_EQ(shownEmotes, (std::vector<std::pair<int32_t, std::string>>{
                               {0, longest}, {0, longest}, {0, ""}, {0, ""}}));
    EXPECT_TRUE(a.net.isConnected());

    // Arguments that do not fit the command's form close only the sender's connection.
    const uint8_t truncated[] = {0x02};  // one slot where Merge takes two
    a.net.SendCall(*c->netIdentity(), c->behaviourIndex, net::StableId("PlayerController.Merge"),
                   truncated);
    ASSERT_TRUE(Until([&] { return !a.net.isConnected(); }));
    EXPECT_EQ(alice->animals(), aliceBefore);
    b.Controller()->DeployAnimal(0, {2, 8});
    ASSERT_TRUE(Until([&] { return FieldOf(room)->GetAnimals(1).size() == 1; }));
    EXPECT_TRUE(b.net.isConnected());
}

TEST_F(NetworkMatchTest, AReconnectWithTheOldConnectionOpenClosesTheOlderOne) {
    Join(a, "alice");
    Join(b, "bob");
    PlayerAPI* alice = Player(room, "alice");
    ASSERT_TRUE(Until([&] { return a.Controller()->clientAPI != nullptr; }));
    alice->GiveAnimal(4, Animal(ids::kCow));
    int notices = 0;
    presentation.hideLoadingScreen = [&] { ++notices; };
    LogCapture log;
    Peer again;
    Join(again, "alice");
    EXPECT_TRUE(log.ContainsSubstring(
        LogLevel::Info, "[MatchManager] Player alice connected again to match " + room->matchID +
                            "; closing its older connection "));
    ASSERT_TRUE(Until([&] { return !a.net.isConnected(); }));
    ASSERT_TRUE(Until([&] { return notices == 1; }));
    // The inventory, the notice and every later update go to the new connection.
    ASSERT_TRUE(Until([&] {
        PlayerAPI* copy = again.CopyOf<PlayerAPI>(*alice);
        return copy != nullptr && copy->animals()[4] == std::optional<Animal>(Animal(ids::kCow));
    }));
    alice->GiveAnimal(5, Animal(ids::kLamb));
    ASSERT_TRUE(Until([&] {
        return again.CopyOf<PlayerAPI>(*alice)->animals()[5] ==
               std::optional<Animal>(Animal(ids::kLamb));
    }));
    // The closed connection's leave is not the player's: the seat and the count stay.
    EXPECT_EQ(room->playerCount, 2);
    presentation.hideLoadingScreen = nullptr;
    again.net.Disconnect();
}

TEST_F(NetworkMatchTest, EveryCallToAJoiningOrReturningPlayerReachesIt) {
    std::map<PlayerAPI*, int> inventories;  // client copies, by the updates they received
    const auto token =
        PlayerAPI::OnAnimalsUpdated().Subscribe([&](PlayerAPI* copy) { ++inventories[copy]; });
    LogCapture log;
    Join(a, "alice");
    Join(b, "bob");
    PlayerAPI* alice = Player(room, "alice");
    PlayerAPI* bob = Player(room, "bob");
    ASSERT_TRUE(Until([&] { return a.Controller()->clientAPI && b.Controller()->clientAPI; }));
    Drain();
    EXPECT_EQ(inventories, (std::map<PlayerAPI*, int>{{a.CopyOf<PlayerAPI>(*alice), 1},
                                                      {b.CopyOf<PlayerAPI>(*bob), 1}}));
    // A return with the old connection still open, then one after it closed.
    Peer again, late;
    Join(again, "alice");
    ASSERT_TRUE(Until([&] { return inventories.count(again.CopyOf<PlayerAPI>(*alice)) != 0; }));
    again.net.Disconnect();
    ASSERT_TRUE(Until([&] { return server->connections().size() == 1; }));
    Join(late, "alice");
    ASSERT_TRUE(Until([&] { return inventories.count(late.CopyOf<PlayerAPI>(*alice)) != 0; }));
    Drain();
    PlayerAPI::OnAnimalsUpdated().Unsubscribe(token);
    EXPECT_FALSE(log.ContainsSubstring(LogLevel::Warning, "does not observe it dropped"));
    late.net.Disconnect();
}

TEST_F(NetworkMatchTest, AReconnectBeforeTheStartKeepsTheSeat) {
    Join(a, "alice");
    Peer again;
    Join(again, "alice");
    ASSERT_TRUE(Until([&] { return !a.net.isConnected(); }));
    Drain();
    EXPECT_EQ(room->playerCount, 1);
    EXPECT_EQ(room->joinedPlayerUuids, std::vector<std::string>{"alice"});
    EXPECT_TRUE(again.net.isConnected());
    Join(b, "bob");
    EXPECT_TRUE(room->HasStarted());
    ASSERT_TRUE(Until([&] { return again.Controller()->clientAPI != nullptr; }));
    again.net.Disconnect();
}

TEST_F(NetworkMatchTest, CommandsReachOnlyTheSendersOwnRoom) {
    Join(a, "alice");
    Join(b, "bob");
    PlayerAPI* oldState = Player(room, "alice");
    oldState->GiveAnimal(0, Animal(ids::kLamb));
    oldState->GiveAnimal(1, Animal(ids::kLamb));
    // Alice leaves the running match and is seated in a new room on the same server.
    a.net.Disconnect();
    ASSERT_TRUE(Until([&] { return server->connections().size() == 1; }));
    MatchManager* second = LoadRoom();
    admitInto = second;
    Peer again, carol;
    Join(again, "alice");
    Join(carol, "carol");
    ASSERT_TRUE(second->HasStarted());
    PlayerAPI* newState = Player(second, "alice");
    ASSERT_NE(newState, nullptr);
    newState->GiveAnimal(0, Animal(ids::kLamb));
    newState->GiveAnimal(1, Animal(ids::kLamb));
    again.Controller()->Merge(0, 1);
    ASSERT_TRUE(Until(
        [&] { return newState->animals()[1] == std::optional<Animal>(Animal(ids::kSheep)); }));
    EXPECT_EQ(oldState->animals()[0], std::optional<Animal>(Animal(ids::kLamb)));
    EXPECT_EQ(oldState->animals()[1], std::optional<Animal>(Animal(ids::kLamb)));
    again.net.Disconnect();
    carol.net.Disconnect();
}

TEST_F(NetworkMatchTest, AReturningPlayersNewControllerReachesTheSameState) {
    Join(a, "alice");
    Join(b, "bob");
    PlayerAPI* alice = Player(room, "alice");
    a.net.Disconnect();
    ASSERT_TRUE(Until([&] { return server->connections().size() == 1; }));
    alice->GiveAnimal(4, Animal(ids::kCow));
    Peer again;
    std::vector<bool> inventoryAtNotice;
    presentation.hideLoadingScreen = [&] {
        PlayerAPI* copy = again.CopyOf<PlayerAPI>(*alice);
        inventoryAtNotice.push_back(copy != nullptr &&
                                    copy->animals()[4] == std::optional<Animal>(Animal(ids::kCow)));
    };
    Join(again, "alice");
    EXPECT_EQ(Player(room, "alice"), alice);
    // The inventory arrives with the reconnect, then the new controller's commands act on it.
    ASSERT_TRUE(Until([&] {
        PlayerAPI* copy = again.CopyOf<PlayerAPI>(*alice);
        return copy != nullptr && copy->animals()[4] == std::optional<Animal>(Animal(ids::kCow));
    }));
    ASSERT_TRUE(Until([&] { return !inventoryAtNotice.empty(); }));
    presentation.hideLoadingScreen = nullptr;
    EXPECT_EQ(inventoryAtNotice, std::vector<bool>{true});
    EXPECT_FALSE(RulesOf(room)->GetIsMatchActive());  // no free animal has been sent meanwhile
    again.Controller()->Merge(4, 6);
    ASSERT_TRUE(
        Until([&] { return alice->animals()[6] == std::optional<Animal>(Animal(ids::kCow)); }));

    // The newest local controller is the instance; disabling another one leaves it.
    ASSERT_EQ(PlayerController::Instance(), again.Controller());
    b.Controller()->SetEnabled(false);
    EXPECT_EQ(PlayerController::Instance(), again.Controller());
    again.Controller()->SetEnabled(false);
    EXPECT_EQ(PlayerController::Instance(), nullptr);
    again.net.Disconnect();
}

}  // namespace
}  // namespace zoo::match::testing
