#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "engine/guid.h"
#include "net/internal_messages.h"
#include "net/memory_transport.h"
#include "net_test_support.h"

namespace zoo::net {
namespace {

using engine::Guid;
using testing::TestPlayer;
using testing::TestUnit;

const Guid kRoomA = *Guid::TryParse("aaaaaaaa-0000-0000-0000-00000000000a");
const Guid kRoomB = *Guid::TryParse("bbbbbbbb-0000-0000-0000-00000000000b");

constexpr double kFrame = 1.0 / 120.0;
/// Frames of one send interval (0.05 s) at 120 frames/s.
constexpr int kInterval = 6;

/// What the server wrote to each connection: the frames it wrote in, and for one watched
/// object the `health` each of its deltas carried and the fill each of its calls did.
class RecordingTransport : public MemoryServerTransport {
  public:
    void Send(int connectionId, std::span<const uint8_t> frame) override {
        writeFrames[connectionId].push_back(currentFrame);
        NetworkReader reader(frame);
        uint64_t id;
        std::span<const uint8_t> payload;
        while (reader.ReadVarUInt(id) && reader.ReadBlock(payload)) {
            CallMessage call;
            if (id == MessageId<CallMessage>() && DecodeMessage(payload, call) &&
                call.netId == watched) {
                NetworkReader arguments(call.arguments);
                float fill = 0;
                if (arguments.Read(fill)) fillsSent[connectionId].push_back(fill);
            }
            DeltaBatchMessage batch;
            if (id != MessageId<DeltaBatchMessage>() || !DecodeMessage(payload, batch)) continue;
            for (const auto& delta : batch.objects) {
                if (delta.netId == watched) healthSent[connectionId].push_back(HealthIn(delta));
            }
        }
        MemoryServerTransport::Send(connectionId, frame);
    }

    /// The `health` a delta of a `TestUnit` carries, or none when it carries other fields only.
    static std::optional<int> HealthIn(const ObjectDelta& delta) {
        NetworkReader reader(delta.payload);
        uint64_t behaviours = 0, fields = 0;
        int32_t health = 0;
        if (!reader.ReadVarUInt(behaviours) || !reader.ReadVarUInt(fields)) return std::nullopt;
        if ((fields & 1) == 0 || !reader.Read(health)) return std::nullopt;
        return health;
    }

    int currentFrame = 0;
    uint32_t watched = 0;
    std::map<int, std::vector<int>> writeFrames;
    std::map<int, std::vector<std::optional<int>>> healthSent;
    std::map<int, std::vector<float>> fillsSent;
};

/// Where the watched unit is and who sees it; each client's player is in the room named for it.
struct Placement {
    const char* name;
    std::vector<Guid> clientRooms;
    /// The unit's room (empty: no room).
    Guid unitRoom;
    /// The clients that see the unit.
    std::vector<size_t> observers;
    /// The client that owns the unit, or -1.
    int owner = -1;
    /// The room the second client's player moves to once everything is spawned, if any.
    Guid secondMovesTo;
};

void PrintTo(const Placement& placement, std::ostream* os) {
    *os << placement.name;
}

class SpreadSendTest : public ::testing::TestWithParam<Placement> {
  protected:
    void SetUp() override {
        world.engine->SetTargetFrameRate(120);
        const Placement& placement = GetParam();
        server.onAddPlayer = [this, placement](NetworkConnectionToClient& conn) {
            auto* player = engine::Templates::Instantiate("TestPlayer", engine::Vec3{});
            const size_t index = seated.size();
            player->GetComponent<NetworkMatch>()->matchId = placement.clientRooms.at(index);
            seated.push_back(conn.connectionId);
            server.AddPlayerForConnection(conn, *player);
        };
        auto transport = std::make_unique<RecordingTransport>();
        recorder = transport.get();
        ASSERT_TRUE(server.Listen(std::move(transport), 0));
        for (size_t i = 0; i < placement.clientRooms.size(); ++i) {
            auto& client = *clients.emplace_back(std::make_unique<NetworkClient>());
            client.onConnected = [&client] {
                client.Ready();
                client.AddPlayer();
            };
            client.Connect(std::make_unique<MemoryClientTransport>(), "", server.port(), false);
            ASSERT_TRUE(StepUntil([&] { return client.localPlayer() != nullptr; }));
        }
        auto* object = engine::Templates::Instantiate("TestBarUnit", engine::Vec3{});
        object->GetComponent<NetworkMatch>()->matchId = placement.unitRoom;
        NetworkConnectionToClient* owner =
            placement.owner >= 0 ? server.FindConnection(seated.at(placement.owner)) : nullptr;
        ASSERT_TRUE(server.Spawn(*object, owner));
        unit = object->GetComponent<TestUnit>();
        recorder->watched = unit->netId();
        if (placement.secondMovesTo != Guid()) {
            server.FindConnection(seated.at(1))->identity->GetComponent<NetworkMatch>()->matchId =
                placement.secondMovesTo;
        }
        ASSERT_TRUE(StepUntil([&] {
            return std::all_of(placement.observers.begin(), placement.observers.end(),
                               [&](size_t c) { return CopyOn(*clients[c]) != nullptr; });
        }));
        // So that each case holds what it is named for: the connections of different rooms
        // are written in different frames.
        recorder->writeFrames.clear();
        for (int i = 0; i < 2 * kInterval; ++i) {
            for (auto& client : clients) PlayerOf(*client)->SetScore(frame);
            Step();
        }
        for (size_t c = 1; c < clients.size(); ++c) {
            if (RoomOf(c) == RoomOf(0)) continue;
            const auto& first = recorder->writeFrames[ConnectionOf(0)];
            const auto& other = recorder->writeFrames[ConnectionOf(c)];
            ASSERT_FALSE(first.empty());
            ASSERT_TRUE(std::none_of(other.begin(), other.end(), [&](int f) {
                return std::find(first.begin(), first.end(), f) != first.end();
            }));
        }
    }

    Guid RoomOf(size_t client) const {
        const Placement& placement = GetParam();
        return client == 1 && placement.secondMovesTo != Guid() ? placement.secondMovesTo
                                                                : placement.clientRooms.at(client);
    }
    static TestPlayer* PlayerOf(NetworkClient& client) {
        return client.localPlayer()->gameObject().GetComponent<TestPlayer>();
    }

    void Step() {
        ++frame;
        recorder->currentFrame = frame;
        world.engine->Step(kFrame);
    }
    bool StepUntil(const std::function<bool()>& condition) {
        for (int i = 0; i < 2000; ++i) {
            if (condition()) return true;
            Step();
        }
        return condition();
    }

    TestUnit* CopyOn(NetworkClient& client) {
        auto* identity = client.FindSpawned(unit->netId());
        return identity != nullptr ? identity->gameObject().GetComponent<TestUnit>() : nullptr;
    }
    int ConnectionOf(size_t client) const { return seated.at(client); }

    testing::SteppedEngine world;
    NetworkServer server;
    std::vector<std::unique_ptr<NetworkClient>> clients;
    RecordingTransport* recorder = nullptr;
    std::vector<int> seated;
    TestUnit* unit = nullptr;
    int frame = 0;
};

TEST_P(SpreadSendTest, AChangeOrACallInAnyFrameReachesEveryObserverOnceWithinAnInterval) {
    const Placement& placement = GetParam();
    auto* bar = unit->GetComponent<testing::TestBar>();
    // A change and a call in each frame of an interval, so that they fall before and after
    // every connection's own send.
    for (int phase = 0; phase < kInterval; ++phase) {
        recorder->healthSent.clear();
        recorder->fillsSent.clear();
        const int value = 1000 + phase;
        const float fill = 0.1f * static_cast<float>(phase + 1);
        unit->health = value;
        bar->Fill(fill);
        const int changedAt = frame;
        for (size_t c : placement.observers) {
            TestUnit* copy = CopyOn(*clients[c]);
            ASSERT_TRUE(StepUntil([&] {
                return copy->health.get() == value &&
                       copy->GetComponent<testing::TestBar>()->fill == fill;
            }));
            // One send interval, and the frame the memory transport takes to deliver.
            EXPECT_LE(frame - changedAt, kInterval + 1) << "client " << c << ", phase " << phase;
        }
        for (int i = 0; i < 3 * kInterval; ++i) Step();
        for (size_t c = 0; c < clients.size(); ++c) {
            const bool observes =
                std::count(placement.observers.begin(), placement.observers.end(), c) != 0;
            using Healths = std::vector<std::optional<int>>;
            EXPECT_EQ(recorder->healthSent[ConnectionOf(c)], observes ? Healths{value} : Healths{})
                << "client " << c << ", phase " << phase;
            using Fills = std::vector<float>;
            EXPECT_EQ(recorder->fillsSent[ConnectionOf(c)], observes ? Fills{fill} : Fills{})
                << "client " << c << ", phase " << phase;
        }
        Step();  // the next change falls one frame later in the interval
    }
}

TEST_P(SpreadSendTest, AFieldChangedEveryFrameGoesOutOncePerSendInOrderEndingWithTheNewest) {
    recorder->healthSent.clear();
    for (int i = 1; i <= 120; ++i) {
        unit->health = i;
        Step();
    }
    for (size_t c : GetParam().observers) {
        TestUnit* copy = CopyOn(*clients[c]);
        ASSERT_TRUE(StepUntil([&] { return copy->health.get() == 120; }));
        const auto& sent = recorder->healthSent[ConnectionOf(c)];
        // One second: twenty sends, each with the newest value, never one twice or out of order.
        EXPECT_GE(sent.size(), 19u) << "client " << c;
        EXPECT_LE(sent.size(), 21u) << "client " << c;
        EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](auto v) { return v.has_value(); }));
        EXPECT_TRUE(std::adjacent_find(sent.begin(), sent.end(), std::greater_equal<>()) ==
                    sent.end())
            << "client " << c;
        EXPECT_EQ(sent.back(), 120) << "client " << c;
    }
}

TEST_P(SpreadSendTest, ACommandsEffectComesBackWithinAnInterval) {
    // Each player object takes a command that sets its score.
    for (size_t c = 0; c < clients.size(); ++c) {
        TestPlayer* player = PlayerOf(*clients[c]);
        for (int phase = 0; phase < kInterval; ++phase) {
            const int score = 100 * static_cast<int>(c) + phase;
            player->SetScore(score);
            const int sentAt = frame;
            ASSERT_TRUE(StepUntil([&] { return player->score.get() == score; }));
            // To the server in the next frame, back within an interval, delivered a frame later.
            EXPECT_LE(frame - sentAt, kInterval + 2) << "client " << c << ", phase " << phase;
            Step();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Placements, SpreadSendTest,
    ::testing::Values(
        Placement{"InTheRoomOfOneOfTwoClients", {kRoomA, kRoomB}, kRoomA, {0}, -1, Guid()},
        Placement{"InARoomWithTwoClients", {kRoomA, kRoomA}, kRoomA, {0, 1}, -1, Guid()},
        Placement{"OfNoRoomSeenFromTwoRooms", {kRoomA, kRoomB}, Guid(), {0, 1}, -1, Guid()},
        Placement{"OwnedFromAnotherRoom", {kRoomA, kRoomB}, kRoomB, {0, 1}, 0, Guid()},
        Placement{"InARoomJoinedLate", {kRoomA, kRoomB}, kRoomA, {0, 1}, -1, kRoomA}),
    [](const ::testing::TestParamInfo<Placement>& param) { return param.param.name; });

/// Many rooms of one client each, so that the writes of every frame can be counted.
class SendScheduleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        world.engine->SetTargetFrameRate(120);
        server.onAddPlayer = [this](NetworkConnectionToClient& conn) {
            auto* player = engine::Templates::Instantiate("TestPlayer", engine::Vec3{});
            player->GetComponent<NetworkMatch>()->matchId = Guid::NewGuid();
            server.AddPlayerForConnection(conn, *player);
        };
        auto transport = std::make_unique<RecordingTransport>();
        recorder = transport.get();
        ASSERT_TRUE(server.Listen(std::move(transport), 0));
    }

    void Join(int count) {
        for (int i = 0; i < count; ++i) {
            auto& client = *clients.emplace_back(std::make_unique<NetworkClient>());
            client.onConnected = [&client] {
                client.Ready();
                client.AddPlayer();
            };
            client.Connect(std::make_unique<MemoryClientTransport>(), "", server.port(), false);
        }
        ASSERT_TRUE(world.StepUntil([&] {
            return std::all_of(clients.begin(), clients.end(),
                               [](auto& client) { return client->localPlayer() != nullptr; });
        }));
    }

    testing::SteppedEngine world;
    NetworkServer server;
    std::vector<std::unique_ptr<NetworkClient>> clients;
    RecordingTransport* recorder = nullptr;
};

TEST_F(SendScheduleTest, TheWritesOfAnIntervalAreSpreadOverItsFrames) {
    Join(24);
    // Every player's score changes in every frame: each connection has something at each send.
    std::vector<TestPlayer*> players;
    for (auto& [id, conn] : server.connections()) {
        players.push_back(conn->identity->gameObject().GetComponent<TestPlayer>());
    }
    recorder->writeFrames.clear();
    constexpr int kFrames = 120;
    for (int i = 1; i <= kFrames; ++i) {
        for (auto* player : players) player->score = i;
        recorder->currentFrame = i;
        world.engine->Step(kFrame);
    }
    std::map<int, int> writesInFrame;
    for (const auto& [connectionId, frames] : recorder->writeFrames) {
        // Each connection keeps one write per interval.
        EXPECT_GE(frames.size(), 19u);
        EXPECT_LE(frames.size(), 21u);
        for (int f : frames) ++writesInFrame[f];
    }
    // 24 connections over the six frames of an interval: four a frame, not 24 in one.
    for (int f = 1; f <= kFrames; ++f) EXPECT_LE(writesInFrame[f], 5) << "frame " << f;
    EXPECT_GE(writesInFrame.size(), static_cast<size_t>(kFrames) - 2);
}

}  // namespace
}  // namespace zoo::net
