/*
 * Runs a real server and its clients over loopback WebSockets in one process and checks what
 * crosses between them: visibility by room, field deltas, remote calls, the opening handshake and
 * the treatment of bad input. Stepping the shared engine drives both ends, so a test changes
 * something on one side and steps until the other side shows it. Clients join one after another,
 * and their connection ids are kept in that order, which lets a test find the server's end of a
 * given client. Captured logs serve as evidence where a message is dropped or a connection closed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/guid.h"
#include "engine/scene_manager.h"
#include "net/internal_messages.h"
#include "net/network_time.h"
#include "net_test_support.h"
#include "real_wait.h"

namespace zoo::net {
namespace {

using engine::Guid;
using engine::LogLevel;
using testing::CountOnClient;
using testing::FindOnClient;
using testing::TestPlayer;
using testing::TestUnit;

/// Runs `handle(id, payload)` for each message of a received batch.
template <class Handle>
void ForEachMessage(std::span<const uint8_t> frame, Handle&& handle) {
    // The loop below stops quietly at the first incomplete message, so a handler gets only whole
    // payloads. They point into the frame and must not be kept beyond the call.
    NetworkReader reader(frame);
    uint64_t id;
    std::span<const uint8_t> payload;
    while (reader.ReadVarUInt(id) && reader.ReadBlock(payload)) handle(id, payload);
}

const Guid kRoomA = *Guid::TryParse("aaaaaaaa-0000-0000-0000-000000000001");
const Guid kRoomB = *Guid::TryParse("bbbbbbbb-0000-0000-0000-000000000002");

/// A server and two clients over loopback WebSockets. The first client's player is put in
/// room A, the second's in room B.
class ServerAndTwoClients : public ::testing::Test {
  protected:
    void SetUp() override {
        server.onAddPlayer = [this](NetworkConnectionToClient& conn) {
            auto* player = engine::Templates::Instantiate("TestPlayer", engine::Vec3{});
            // The first player to be added goes to room A and every later one to room B, including
            // those of clients that join within a test. The room is set before the player is
            // handed to the connection, so it is not seen in a wrong room first.
            player->GetComponent<NetworkMatch>()->matchId = rooms.empty() ? kRoomA : kRoomB;
            // Kept in join order: index 0 is client a, 1 is client b, and the last entry is
            // whoever joined most recently.
            rooms.push_back(conn.connectionId);
            server.AddPlayerForConnection(conn, *player);
        };
        ASSERT_TRUE(server.Listen(std::make_unique<WebSocketServerTransport>("127.0.0.1"), 0));
        ASSERT_NE(server.port(), 0);
        // Join returns after the player has arrived, so a is certain to be first and to get room
        // A.
        Join(a);
        Join(b);
    }

    // The size limit applies to the client's transport only. A test can raise it to send a frame
    // larger than the server accepts.
    void Join(NetworkClient& client, size_t maxMessageSize = TransportLimits{}.maxMessageSize) {
        client.onConnected = [&client] {
            client.Ready();
            client.AddPlayer();
        };
        auto transport = std::make_unique<WebSocketClientTransport>();
        transport->limits.maxMessageSize = maxMessageSize;
        client.Connect(std::move(transport), "127.0.0.1", server.port(), false);
        // The local player exists only after connecting, becoming ready and adding the player have
        // all gone through, so this one wait covers the whole join.
        ASSERT_TRUE(world.StepUntil([&] { return client.localPlayer() != nullptr; }));
    }

    NetworkConnectionToClient* ConnectionOf(size_t index) {
        // An index nobody joined under throws. The result is null once the connection is gone, as
        // the id stays in the list.
        return server.FindConnection(rooms.at(index));
    }

    TestUnit* SpawnUnit(const Guid& room) {
        auto* object = engine::Templates::Instantiate("TestUnit", engine::Vec3{1, 2, 0});
        // Set before the spawn, so the unit belongs to its room from the first send on.
        object->GetComponent<NetworkMatch>()->matchId = room;
        EXPECT_TRUE(server.Spawn(*object));
        return object->GetComponent<TestUnit>();
    }

    // Declared first, so it captures from before the server starts until after the others are
    // destroyed.
    engine::LogCapture logs;
    testing::SteppedEngine world;
    NetworkServer server;
    NetworkClient a;
    NetworkClient b;
    std::vector<int> rooms;
};

TEST_F(ServerAndTwoClients, RoomDecidesWhoSeesAnObject) {
    TestUnit* unit = SpawnUnit(kRoomA);
    unit->health = 80;  // before the first send: travels in the full state
    ASSERT_TRUE(world.StepUntil([&] { return FindOnClient<TestUnit>(a) != nullptr; }));
    // The unit's absence on b says more after further frames, in which a copy sent there by
    // mistake could still arrive.
    world.Step();
    world.Step();
    EXPECT_EQ(FindOnClient<TestUnit>(a)->health.get(), 80);
    EXPECT_EQ(FindOnClient<TestUnit>(a)->gameObject().transform().position(),
              (engine::Vec3{1, 2, 0}));
    EXPECT_EQ(CountOnClient<TestUnit>(b), 0);
    // Each client sees only its own player: the other one is in the other room.
    EXPECT_EQ(CountOnClient<TestPlayer>(a), 1);
    EXPECT_EQ(CountOnClient<TestPlayer>(b), 1);
}

TEST_F(ServerAndTwoClients, ABehaviourIsOnTheServerExactlyWhileItsObjectIsSpawnedThere) {
    auto* object = engine::Templates::Instantiate("TestUnit", engine::Vec3{});
    object->GetComponent<NetworkMatch>()->matchId = kRoomA;
    auto* unit = object->GetComponent<TestUnit>();
    EXPECT_FALSE(unit->isServer());
    ASSERT_TRUE(server.Spawn(*object));
    EXPECT_TRUE(unit->isServer());
    ASSERT_TRUE(world.StepUntil([&] { return FindOnClient<TestUnit>(a) != nullptr; }));
    // The client's copy lives in the same process as the server, yet it does not count as being on
    // the server.
    EXPECT_FALSE(FindOnClient<TestUnit>(a)->isServer());
    // Unlike Destroy, this leaves the object usable, so the same object can be spawned again
    // below.
    server.UnSpawn(*object);
    EXPECT_FALSE(unit->isServer());
    ASSERT_TRUE(server.Spawn(*object));
    EXPECT_TRUE(unit->isServer());
    // Shutting down ends the server state of objects that are still spawned; no separate UnSpawn
    // is needed.
    server.Shutdown();
    EXPECT_FALSE(unit->isServer());
}

TEST_F(ServerAndTwoClients, MovingAnObjectToAnotherRoomHandsItOver) {
    TestUnit* unit = SpawnUnit(kRoomA);
    // A value other than the default, so that b can only have it from the server's state.
    unit->health = 80;
    ASSERT_TRUE(world.StepUntil([&] { return FindOnClient<TestUnit>(a) != nullptr; }));
    // Only the room changes on the server. Removing the copy on a and creating one on b both
    // follow from it.
    unit->GetComponent<NetworkMatch>()->matchId = kRoomB;
    ASSERT_TRUE(world.StepUntil([&] {
        return FindOnClient<TestUnit>(a) == nullptr && FindOnClient<TestUnit>(b) != nullptr;
    }));
    EXPECT_EQ(FindOnClient<TestUnit>(b)->health.get(), 80);
}

TEST_F(ServerAndTwoClients, APlayerSeesTheRoomItsPlayerObjectIsIn) {
    SpawnUnit(kRoomB);
    ASSERT_TRUE(world.StepUntil([&] { return FindOnClient<TestUnit>(b) != nullptr; }));
    EXPECT_EQ(FindOnClient<TestUnit>(a), nullptr);

    // What a connection sees depends on the room of its player object, so moving that object is
    // enough.
    ConnectionOf(0)->identity->GetComponent<NetworkMatch>()->matchId = kRoomB;
    ASSERT_TRUE(world.StepUntil([&] { return FindOnClient<TestUnit>(a) != nullptr; }));
    // Its own player, which moved along, and the player of client b, who was in room B already.
    EXPECT_EQ(CountOnClient<TestPlayer>(a), 2);

    // Without a player object it sees no room at all.
    server.DestroyPlayerForConnection(*ConnectionOf(0));
    // Even the units a saw a moment ago go away, while b keeps its view.
    ASSERT_TRUE(world.StepUntil([&] { return a.spawned().empty(); }));
    EXPECT_NE(FindOnClient<TestUnit>(b), nullptr);
}

TEST_F(ServerAndTwoClients, AnObjectOfNoRoomIsSeenByEveryone) {
    auto* shared = engine::Templates::Instantiate("TestUnit", engine::Vec3{});
    // An empty Guid stands for no room.
    shared->GetComponent<NetworkMatch>()->matchId = Guid();
    server.Spawn(*shared);
    ASSERT_TRUE(world.StepUntil([&] { return CountOnClient<TestUnit>(a) == 1; }));
    ASSERT_TRUE(world.StepUntil([&] { return CountOnClient<TestUnit>(b) == 1; }));
    server.Destroy(*shared);
    ASSERT_TRUE(world.StepUntil(
        [&] { return CountOnClient<TestUnit>(a) == 0 && CountOnClient<TestUnit>(b) == 0; }));
}

TEST_F(ServerAndTwoClients, DeltasCarryChangesAndHooksFireOncePerRealChange) {
    TestUnit* unit = SpawnUnit(kRoomA);
    ASSERT_TRUE(world.StepUntil([&] { return FindOnClient<TestUnit>(a) != nullptr; }));
    TestUnit* copy = FindOnClient<TestUnit>(a);
    // The hook reports changes, and a full state with the same values as a fresh copy changes
    // nothing.
    EXPECT_TRUE(copy->healthChanges.empty());  // full state equal to the defaults

    unit->health = 90;
    ASSERT_TRUE(world.StepUntil([&] { return copy->health.get() == 90; }));
    unit->health = 90;  // no change: nothing marked
    // The earlier 90 has been sent and its bit cleared, so a bit set now could only come from the
    // repeated assignment.
    EXPECT_EQ(unit->syncVarDirtyBits(), 0u);
    unit->label = std::string("north");
    EXPECT_EQ(unit->syncVarDirtyBits(), unit->label.dirtyBit());
    ASSERT_TRUE(world.StepUntil([&] { return copy->label.get() == "north"; }));
    // Each of the two assignments differs from the value before it, so the field is marked and
    // sent. The client compares 90 with the 90 it holds and does not call the hook.
    unit->health = 70;
    unit->health = 90;  // back to what the client holds: the delta carries 90, no hook
    unit->position = engine::Vec3{3, 4, 0};
    // The position changes in the same frame as the health, so its arrival shows that the health
    // delta was handled too.
    ASSERT_TRUE(world.StepUntil([&] { return copy->position.get() == engine::Vec3{3, 4, 0}; }));

    // One entry for the whole test, from the default 100 to 90.
    EXPECT_EQ(copy->healthChanges, (std::vector<std::pair<int, int>>{{100, 90}}));
    EXPECT_EQ(copy->health.get(), 90);
}

TEST_F(ServerAndTwoClients, DeltaFormHoldsOnlyDirtyFieldsInBitOrder) {
    TestUnit* unit = SpawnUnit(kRoomA);
    // Drops marks left from before, so only the two assignments below are in the mask.
    unit->ClearAllDirtyBits();
    unit->position = engine::Vec3{1.5f, 0, 0};
    unit->health = -1;
    NetworkWriter delta;
    // Health is bit 0, label bit 1 and position bit 2, so the mask is 1 + 4 = 5 and the label
    // takes no space. 1.5f is 0x3FC00000, written with the lowest byte first.
    unit->SerializeSyncVars(delta, false);
    // mask 0b101, then health (zigzag -1 = 1), then the three floats of position.
    EXPECT_EQ(delta.data(),
              (std::vector<uint8_t>{0x05, 0x01, 0x00, 0x00, 0xC0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}));
    NetworkWriter full;
    // The full form has no mask: every field is written in order. The second 0x01 is therefore the
    // empty label and not the health, although the delta also has a 0x01 in that place.
    unit->SerializeSyncVars(full, true);
    // health, absent-free empty text, position.
    EXPECT_EQ(full.data(),
              (std::vector<uint8_t>{0x01, 0x01, 0x00, 0x00, 0xC0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ServerAndTwoClients, CommandsRunOnlyForTheOwnerAndTargetedCallsReachOneConnection) {
    // An object owned by client A that both clients see.
    auto* object = engine::Templates::Instantiate("TestPlayer", engine::Vec3{});
    server.Spawn(*object, ConnectionOf(0));
    auto* onServer = object->GetComponent<TestPlayer>();
    // Searches by network id, because each client also holds its own player, which has the same
    // component type.
    auto sharedOn = [&](NetworkClient& client) -> TestPlayer* {
        auto* identity = client.FindSpawned(onServer->netId());
        return identity ? identity->gameObject().GetComponent<TestPlayer>() : nullptr;
    };
    ASSERT_TRUE(world.StepUntil([&] { return sharedOn(a) && sharedOn(b); }));
    EXPECT_TRUE(sharedOn(a)->isOwned());
    EXPECT_FALSE(sharedOn(b)->isOwned());

    // The call leaves client b and is refused on the server, which is why the test waits for a
    // server warning.
    sharedOn(b)->SetScore(5);
    ASSERT_TRUE(world.StepUntil([&] {
        return logs.ContainsSubstring(LogLevel::Warning, "which does not own it, dropped");
    }));
    EXPECT_EQ(onServer->score.get(), 0);
    sharedOn(a)->SetScore(7);
    // Waiting on b's copy covers both ways: the command from a to the server, and the changed
    // field from the server to b.
    ASSERT_TRUE(world.StepUntil([&] { return sharedOn(b)->score.get() == 7; }));
    EXPECT_EQ(onServer->score.get(), 7);

    // With a connection given, the call goes to that one even though it is not the owner. With
    // null it goes to the owner, client a.
    onServer->Notice(ConnectionOf(1), "to b", engine::Vec2Int{2, -3});
    onServer->Notice(nullptr, "to owner", engine::Vec2Int{0, 9});
    ASSERT_TRUE(world.StepUntil([&] { return !sharedOn(a)->notices.empty(); }));
    ASSERT_TRUE(world.StepUntil([&] { return !sharedOn(b)->notices.empty(); }));
    // One more frame, in which a notice sent to the wrong client could still arrive.
    world.Step();
    using Notices = std::vector<std::pair<std::string, engine::Vec2Int>>;
    EXPECT_EQ(sharedOn(a)->notices, (Notices{{"to owner", {0, 9}}}));
    EXPECT_EQ(sharedOn(b)->notices, (Notices{{"to b", {2, -3}}}));
}

TEST_F(ServerAndTwoClients, CallsOnTheWrongSideWarnAndSendNothing) {
    auto* object = engine::Templates::Instantiate("TestPlayer", engine::Vec3{});
    auto* unspawned = object->GetComponent<TestPlayer>();
    // The object was never spawned, so it is active on neither side and both kinds of call must be
    // turned down. The warnings are checked without a step, as they come from the call itself.
    unspawned->SetScore(1);
    EXPECT_TRUE(
        logs.Contains(LogLevel::Warning,
                      "[Client] function 'TestPlayer.SetScore' called when client was not active"));
    unspawned->Notice(nullptr, "x", {});
    EXPECT_TRUE(
        logs.Contains(LogLevel::Warning,
                      "[Server] function 'TestPlayer.Notice' called when server was not active"));
}

TEST_F(ServerAndTwoClients, BadInputDropsOnlyThatConnection) {
    struct BadFrame {
        const char* name;
        std::vector<uint8_t> bytes;
        /// The server's warning, after "Closing connection N: " or, where the WebSocket layer
        /// ends it, after "Closed connection N ".
        std::string serverSays;
        bool byTheWebSocketLayer = false;
    };
    NetworkWriter unknown;
    unknown.WriteVarUInt(12345);
    unknown.WriteBlock(std::vector<uint8_t>{});
    // The id is known and the block is whole, but its single byte is too little for a call.
    NetworkWriter malformedCall;
    malformedCall.WriteVarUInt(MessageId<CallMessage>());
    malformedCall.WriteBlock(std::vector<uint8_t>{0x01});
    NetworkWriter oversized;  // valid pings, just too many for one frame
    // Stops at the first size above the server's limit, so the frame is too large by less than one
    // ping.
    while (oversized.size() <= server.transport()->limits.maxMessageSize) {
        WriteMessage(oversized, PingMessage{});
    }
    NetworkWriter trailing;
    trailing.WriteVarUInt(MessageId<PingMessage>());
    // More bytes than a ping reads; a payload must be used up exactly.
    trailing.WriteBlock(std::vector<uint8_t>(9, 0));
    // Only the type of the argument matters, its value is not used.
    const auto id = [](auto message) { return std::to_string(MessageId<decltype(message)>()); };
    // The first case has an id and no block. In the second, id 1 is followed by a block length of
    // 0x7F, 127 bytes, of which only one is there.
    const std::vector<BadFrame> cases = {
        {"truncated batch", {0x05}, "malformed batch"},
        {"block longer than the frame", {0x01, 0x7F, 0x00}, "malformed batch"},
        {"unknown message", unknown.data(), "unknown message id 12345"},
        {"malformed known message", malformedCall.data(),
         "malformed zoo.Call (message id " + id(CallMessage{}) + ")"},
        {"trailing bytes in a payload", trailing.data(),
         "malformed zoo.Ping (message id " + id(PingMessage{}) + ")"},
        {"oversized frame", oversized.data(),
         "(1009): The WebSocket message exceeded the locally configured limit", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkClient bad;
        // The client's own limit must let the bad frame out, or the server would never get to
        // judge it. The 16 bytes are headroom.
        Join(bad, std::max(TransportLimits{}.maxMessageSize, c.bytes.size() + 16));
        // Join has just added this connection's id as the last one.
        const int connectionId = rooms.back();
        // Counts the bad client as well, so afterwards one fewer is expected.
        size_t before = server.connections().size();
        bool closed = false;
        bad.onDisconnected = [&] { closed = true; };
        bad.transport()->Send(c.bytes);
        ASSERT_TRUE(world.StepUntil([&] { return closed; }));
        ASSERT_TRUE(world.StepUntil([&] { return server.connections().size() == before - 1; }));
        const std::string line = c.byTheWebSocketLayer
                                     ? "[Transport] Closed connection " +
                                           std::to_string(connectionId) + " " + c.serverSays
                                     : "[Server] Closing connection " +
                                           std::to_string(connectionId) + ": " + c.serverSays;
        // The log is not cleared between the cases; the connection id in the line tells them
        // apart.
        EXPECT_TRUE(logs.Contains(LogLevel::Warning, line)) << line;
        // Each was told why before the server closed it.
        if (!c.byTheWebSocketLayer) {
            // The reason travels as a message before the close. Where the WebSocket layer ends the
            // connection, only its own close code and text exist.
            EXPECT_TRUE(logs.Contains(
                LogLevel::Error, "[Client] The server closed the connection: " + c.serverSays));
        }
    }
    // The other clients carry on: a command still goes round.
    auto* player = b.localPlayer()->GetComponent<TestPlayer>();
    // The score is set on b's copy by way of the server: a command goes up and the new field value
    // comes back.
    player->SetScore(3);
    ASSERT_TRUE(world.StepUntil([&] { return player->score.get() == 3; }));
}

TEST_F(ServerAndTwoClients, ADeltaBatchSkipsObjectsTheClientDoesNotHold) {
    TestUnit* unit = SpawnUnit(kRoomA);
    ASSERT_TRUE(world.StepUntil([&] { return FindOnClient<TestUnit>(a) != nullptr; }));
    // Behaviour 0, field 1 (health), 21 zigzagged.
    const std::vector<uint8_t> health = {0x01, 0x01, 42};
    NetworkWriter frame;
    // The unknown object comes first, so the client has to step over its delta to reach the one it
    // can apply. Both carry the same bytes, which makes the id the only difference.
    WriteMessage(frame,
                 DeltaBatchMessage{{{unit->netId() + 1000, health}, {unit->netId(), health}}});
    // Sent past the server's own delta logic: the unit on the server keeps its health, and only
    // the client's copy becomes 21.
    server.transport()->Send(ConnectionOf(0)->connectionId, frame.span());
    ASSERT_TRUE(world.StepUntil([&] { return FindOnClient<TestUnit>(a)->health.get() == 21; }));
    EXPECT_TRUE(a.isConnected());
}

TEST_F(ServerAndTwoClients, ADeltaBatchThatDoesNotFitTheObjectClosesTheClient) {
    struct BadBatch {
        const char* name;
        std::vector<uint8_t> delta;
    };
    // The first byte selects behaviours, the next fields. 0x02 means behaviour 1, where the unit
    // has only number 0; 0x08 means field 3, where the last is 2. 0x04 announces a position of
    // twelve bytes and two follow. The fourth is a valid health of 21 with one byte left over, and
    // the last has nothing at all.
    const std::vector<BadBatch> cases = {
        {"behaviour beyond the object's", {0x02, 0x01, 42}},
        {"field beyond the behaviour's", {0x01, 0x08, 42}},
        {"field cut short", {0x01, 0x04, 0x00, 0x00}},
        {"bytes after the fields", {0x01, 0x01, 42, 0x00}},
        {"no behaviour mask", {}},
    };
    TestUnit* unit = SpawnUnit(kRoomB);  // every client joined below sees it
    const std::string line = "[Client] Closing connection: malformed zoo.DeltaBatch (message id " +
                             std::to_string(MessageId<DeltaBatchMessage>()) + ")";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkClient client;
        Join(client);
        // The client must hold the unit, since a delta for an object it does not hold would be
        // skipped and not close anything.
        ASSERT_TRUE(world.StepUntil([&] { return client.FindSpawned(unit->netId()) != nullptr; }));
        bool closed = false;
        client.onDisconnected = [&] { closed = true; };
        // The expected line is the same for every case, so one left from the case before would
        // pass for this one.
        logs.Clear();
        NetworkWriter frame;
        WriteMessage(frame, DeltaBatchMessage{{{unit->netId(), c.delta}}});
        // The last index is the client that joined in this round.
        server.transport()->Send(ConnectionOf(rooms.size() - 1)->connectionId, frame.span());
        ASSERT_TRUE(world.StepUntil([&] { return closed; }));
        EXPECT_TRUE(logs.Contains(LogLevel::Error, line));
    }
}

/// A message whose decoder throws, as a faulty custom form might.
struct ThrowingDecodeMessage {
    static constexpr std::string_view kMessageName = "test.ThrowingDecode";
    int value = 0;
    template <class S>
    void Serialize(S& s) {
        // Throws only when reading, so the client can still encode the message and the fault shows
        // on the server.
        if constexpr (S::kIsReading) throw std::length_error("decoder fault");
        s.Value(value);
    }
};
struct FailingCallbackMessage {
    static constexpr std::string_view kMessageName = "test.FailingCallback";
    int value = 0;
    template <class S>
    void Serialize(S& s) {
        // Encodes and decodes normally; the failure of this message comes from its handler.
        s.Value(value);
    }
};

TEST_F(ServerAndTwoClients, ADecodeFailureClosesTheConnectionAndACallbackFailureDoesNot) {
    int handled = 0;
    server.RegisterHandler<ThrowingDecodeMessage>(
        [&](NetworkConnectionToClient&, const ThrowingDecodeMessage&) { ++handled; });
    server.RegisterHandler<FailingCallbackMessage>(
        [&](NetworkConnectionToClient&, const FailingCallbackMessage&) {
            // Counted before the throw, so the test can tell that the handler was reached.
            ++handled;
            throw std::runtime_error("handler fault");
        });
    bool closed = false;
    a.onDisconnected = [&] { closed = true; };

    // The failure that the connection survives comes first, as the other one ends the connection
    // of client a.
    a.Send(FailingCallbackMessage{1});
    ASSERT_TRUE(world.StepUntil([&] { return handled == 1; }));
    EXPECT_TRUE(logs.Contains(LogLevel::Error,
                              "[Server] Handler of test.FailingCallback failed: handler fault"));
    auto* player = a.localPlayer()->GetComponent<TestPlayer>();
    player->SetScore(4);
    // A full round trip after the handler's exception shows that the connection still works in
    // both directions.
    ASSERT_TRUE(world.StepUntil([&] { return player->score.get() == 4; }));

    a.Send(ThrowingDecodeMessage{2});
    ASSERT_TRUE(world.StepUntil([&] { return closed; }));
    // Still 1: decoding failed before the second handler could be called.
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(logs.ContainsSubstring(
        LogLevel::Error, "malformed test.ThrowingDecode (message id " +
                             std::to_string(MessageId<ThrowingDecodeMessage>()) + ")"));
}

TEST_F(ServerAndTwoClients, AConnectionMustOpenWithTheServersProtocolVersion) {
    struct Opening {
        const char* name;
        // Writes the first frame the connection sends, which may hold more than one message.
        std::function<void(NetworkWriter&)> write;
        std::string reason;
    };
    const std::vector<Opening> cases = {
        {"another version",
         [](NetworkWriter& w) { WriteMessage(w, HelloMessage{kProtocolVersion + 1}); },
         "protocol version " + std::to_string(kProtocolVersion + 1) + ", this server speaks " +
             std::to_string(kProtocolVersion)},
        {"no version at all", [](NetworkWriter& w) { WriteMessage(w, PingMessage{}); },
         "the first message is not zoo.Hello"},
        {"the version twice",
         [](NetworkWriter& w) {
             // Both go into one frame, so the second is judged although nothing came in between.
             WriteMessage(w, HelloMessage{kProtocolVersion});
             WriteMessage(w, HelloMessage{kProtocolVersion});
         },
         "zoo.Hello sent twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A bare transport, so that the opening consists of nothing but what the case writes.
        WebSocketClientTransport raw;
        std::vector<std::string> told;
        bool closed = false;
        raw.onData = [&](std::span<const uint8_t> frame) {
            ForEachMessage(frame, [&](uint64_t id, std::span<const uint8_t> payload) {
                GoodbyeMessage goodbye;
                // Other messages are passed over; only the reasons given for a goodbye are
                // collected.
                if (id == MessageId<GoodbyeMessage>() && DecodeMessage(payload, goodbye)) {
                    told.push_back(goodbye.reason);
                }
            });
        };
        raw.onDisconnected = [&](const CloseStatus&) { closed = true; };
        raw.Connect("127.0.0.1", server.port(), false);
        // The world does not know this transport, so it has to be polled by hand in each round.
        ASSERT_TRUE(world.StepUntil([&] {
            raw.Poll();
            return raw.connected();
        }));
        NetworkWriter opening;
        c.write(opening);
        raw.Send(opening.span());
        ASSERT_TRUE(world.StepUntil([&] {
            raw.Poll();
            return closed;
        }));
        // Exactly one goodbye with this reason: the client is told once, and before the connection
        // closes.
        EXPECT_EQ(told, std::vector<std::string>{c.reason});
        EXPECT_TRUE(logs.ContainsSubstring(LogLevel::Warning, ": " + c.reason));
    }
    // Only a and b are left, so none of the refused connections stayed behind.
    EXPECT_TRUE(world.StepUntil([&] { return server.connections().size() == 2; }));
}

TEST_F(ServerAndTwoClients, AClientThatAnswersWhateverArrivesIsNeverMadeToSpeakBeforeItsHello) {
    // It answers every ping the moment it arrives, also before it has sent its own hello.
    WebSocketClientTransport raw;
    bool greeted = false;
    std::vector<uint64_t> beforeHello;
    bool closed = false;
    raw.onData = [&](std::span<const uint8_t> frame) {
        ForEachMessage(frame, [&](uint64_t id, std::span<const uint8_t> payload) {
            // Whatever arrives before the greeting is noted by id, so a failure shows which
            // message came too early.
            if (!greeted) beforeHello.push_back(id);
            PingMessage ping;
            if (id == MessageId<PingMessage>() && DecodeMessage(payload, ping)) {
                NetworkWriter pong;
                // Returns the ping's own time unchanged, which is what the server needs to work
                // out the round trip.
                WriteMessage(pong, PongMessage{ping.sentAt});
                raw.Send(pong.span());
            }
        });
    };
    raw.onDisconnected = [&](const CloseStatus&) { closed = true; };
    // Steps the world and polls the bare transport in each round, as neither drives the other.
    const auto stepUntil = [&](const std::function<bool()>& done) {
        return PollUntil(done, [&] {
            world.Step();
            raw.Poll();
        });
    };
    const size_t before = server.connections().size();
    raw.Connect("127.0.0.1", server.port(), false);
    ASSERT_TRUE(
        stepUntil([&] { return raw.connected() && server.connections().size() == before + 1; }));
    // The ids grow, so the last entry is the connection just made.
    NetworkConnectionToClient* conn = server.connections().rbegin()->second.get();
    // Several sends and more than a ping interval pass before it greets.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // Goes on until both bounds are met, 300 frames and 300 ms of real time, so fast frames alone
    // cannot end it early.
    for (int frames = 0; frames < 300 || std::chrono::steady_clock::now() < until; ++frames) {
        world.Step();
        raw.Poll();
    }
    EXPECT_EQ(beforeHello, std::vector<uint64_t>{});
    NetworkWriter hello;
    WriteMessage(hello, HelloMessage{kProtocolVersion});
    // Set before sending, so that the pings which follow the hello are not taken for early ones.
    greeted = true;
    raw.Send(hello.span());
    // Now the server pings it, and its answers are measured.
    ASSERT_TRUE(stepUntil([&] { return closed || conn->rtt() > 0; }));
    EXPECT_FALSE(closed);
    EXPECT_GT(conn->rtt(), 0);
}

TEST_F(ServerAndTwoClients, RoundTripTimeIsMeasuredOnBothSides) {
    // Both sides start at zero and turn positive with their first answered ping.
    ASSERT_TRUE(world.StepUntil([&] { return a.rtt() > 0 && ConnectionOf(0)->rtt() > 0; }));
    // A ping sent in one frame is answered at the earliest in the next: at least one frame.
    EXPECT_GE(a.rtt(), testing::SteppedEngine::kFrame - 1e-9);
    // Two clients are connected here, and the static value is that of a.
    EXPECT_EQ(NetworkTime::rtt(), a.rtt());
}

TEST_F(ServerAndTwoClients, ConnectionIdsAreNeverReused) {
    // Copied while a is connected, to watch for the moment the server no longer knows the id.
    int first = rooms.at(0);
    a.Disconnect();
    ASSERT_TRUE(world.StepUntil([&] { return server.FindConnection(first) == nullptr; }));
    NetworkClient again;
    Join(again);
    // With a gone, the two are b and the newcomer.
    ASSERT_EQ(server.connections().size(), 2u);
    // The id of a is free by now, yet the newcomer's id is higher than the one given to b, so it
    // was not handed out again.
    EXPECT_GT(server.connections().rbegin()->first, rooms.at(1));
}

TEST_F(ServerAndTwoClients, ConnectionsBeyondTheLimitAreTurnedAway) {
    // Equal to the number already connected, so the next one is over the limit.
    server.settings.maxConnections = 2;
    NetworkClient third;
    bool closed = false;
    third.onDisconnected = [&] { closed = true; };
    // Connects directly and not through Join, which would wait for a player that never arrives.
    third.Connect(std::make_unique<WebSocketClientTransport>(), "127.0.0.1", server.port(), false);
    ASSERT_TRUE(world.StepUntil([&] { return closed; }));
    // The two earlier connections are kept; it is the newcomer that has to go.
    EXPECT_EQ(server.connections().size(), 2u);
    EXPECT_TRUE(logs.ContainsSubstring(LogLevel::Error, "Connection limit of 2 reached"));
}

}  // namespace
}  // namespace zoo::net
