/*
 * Checks how the server gathers field changes and remote calls into one send per connection and
 * interval. The engine is stepped in fixed frames, so a test knows how many sends fit into a run.
 * An in-memory transport counts the writes and looks into the delta batches, while gauge objects
 * log what each client saw in arrival order. The fixtures build on each other: one client, then a
 * second client, then the same pair run over a table of call sequences.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <ostream>
#include <type_traits>
#include <utility>
#include <vector>

#include "net/internal_messages.h"
#include "net/memory_transport.h"
#include "net_test_support.h"

namespace zoo::net {
namespace {

using testing::FindOnClient;
using testing::SteppedEngine;
using testing::TestUnit;

/// An argument that counts how often it is written.
struct Counted {
    int value = 0;
    // Shared by all instances, so a test sets it to zero before it measures.
    static inline int writes = 0;
    bool operator==(const Counted&) const = default;
};
template <class S>
bool Serialize(S& s, Counted& c) {
    // Decided at compile time by the stream type: only encoding counts, and the clients' decoding
    // in the same process leaves the number alone.
    if constexpr (std::is_same_v<S, NetworkWriter>) ++Counted::writes;
    return s.Value(c.value);
}

/// What the client copies of gauges saw, by client, in arrival order: 'L' a level, 'T' a tick,
/// '+' the copy appeared, '-' it went away.
using Event = std::pair<char, float>;
// The static map outlives a single test and is keyed by client address, which a later test's
// client may have again. SetUp therefore clears it.
std::map<const NetworkClient*, std::vector<Event>>& ClientEvents() {
    static std::map<const NetworkClient*, std::vector<Event>> events;
    return events;
}

/// A gauge whose level call carries only the newest level; its ticks all count.
class Gauge : public NetworkBehaviour {
  public:
    Gauge() {
        // The names here must match the ones passed to SendRpc below. Only the level is registered
        // as newest-only, so ticks queue up one by one.
        RegisterClientRpc<&Gauge::OnLevel>("Gauge.Level", kNewestOnly);
        RegisterClientRpc<&Gauge::OnTick>("Gauge.Tick");
    }
    void Level(float value) { SendRpc("Gauge.Level", value); }
    // Wrapped in Counted so that a test can see whether the argument was encoded at all.
    void Tick(int value) { SendRpc("Gauge.Tick", Counted{value}); }

    std::vector<float> levels;
    std::vector<int> ticks;

    void OnStartClient() override { Events().emplace_back('+', 0.0f); }
    void OnStopClient() override { Events().emplace_back('-', 0.0f); }

  private:
    // Each client has its own copy of the gauge, and the copy's identity tells which client's list
    // to extend. The list is created on first use.
    std::vector<Event>& Events() { return ClientEvents()[netIdentity()->client()]; }
    void OnLevel(float value) {
        levels.push_back(value);
        Events().emplace_back('L', value);
    }
    void OnTick(Counted value) {
        ticks.push_back(value.value);
        Events().emplace_back('T', static_cast<float>(value.value));
    }
};

/// Counts the writes the server makes to each connection and the delta batches in them.
class CountingTransport : public MemoryServerTransport {
  public:
    // Counts first and then passes the frame on unchanged, so the clients receive just what they
    // would without the counting.
    void Send(int connectionId, std::span<const uint8_t> frame) override {
        ++writes;
        largestFrame = std::max(largestFrame, frame.size());
        NetworkReader reader(frame);
        uint64_t id;
        std::span<const uint8_t> payload;
        // A frame is a run of messages, each an id followed by a block of payload. The loop ends
        // at the first read that fails, normally the end of the frame.
        while (reader.ReadVarUInt(id) && reader.ReadBlock(payload)) {
            DeltaBatchMessage batch;
            if (id == MessageId<DeltaBatchMessage>() && DecodeMessage(payload, batch)) {
                deltaBatches.push_back(batch.objects.size());
            }
        }
        MemoryServerTransport::Send(connectionId, frame);
    }
    int writes = 0;
    size_t largestFrame = 0;
    /// How many objects each delta batch held, in sending order.
    std::vector<size_t> deltaBatches;
};

class SendIntervalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClientEvents().clear();
        engine::Templates::Register("Gauge", [](engine::GameObject& root) {
            root.AddComponent<NetworkIdentity>();
            root.AddComponent<Gauge>();
        });
        auto transport = std::make_unique<CountingTransport>();
        // The server takes ownership of the transport in the next line, so the plain pointer is
        // kept now. It is valid while the server holds the transport.
        counting = transport.get();
        ASSERT_TRUE(server.Listen(std::move(transport), 0));
        client.onConnected = [this] { client.Ready(); };
        client.Connect(std::make_unique<MemoryClientTransport>(), "", server.port(), false);
        // The connection becomes ready only after the client's Ready call has reached the server,
        // so the frames are stepped until then.
        ASSERT_TRUE(world.StepUntil([&] {
            return !server.connections().empty() && server.connections().begin()->second->isReady;
        }));
    }

    template <class T>
    T* SpawnAndWait(const char* name) {
        // Returns the server's component, not the client's copy. The wait looks for a copy by type
        // only, so it fits tests that spawn a single object of that type.
        auto* object = engine::Templates::Instantiate(name, engine::Vec3{});
        EXPECT_TRUE(server.Spawn(*object));
        EXPECT_TRUE(world.StepUntil([&] { return FindOnClient<T>(client) != nullptr; }));
        return object->GetComponent<T>();
    }

    /// The client's copy of a server object, once it has one.
    TestUnit* CopyOf(const TestUnit* unit) {
        // Looked up by network id, since several units of the same type exist at once. Null until
        // the spawn has reached the client.
        auto* identity = client.FindSpawned(unit->netId());
        return identity != nullptr ? identity->gameObject().GetComponent<TestUnit>() : nullptr;
    }
    std::vector<TestUnit*> SpawnUnits(int count) {
        std::vector<TestUnit*> units;
        for (int i = 0; i < count; ++i) {
            auto* object = engine::Templates::Instantiate("TestUnit", engine::Vec3{});
            EXPECT_TRUE(server.Spawn(*object));
            units.push_back(object->GetComponent<TestUnit>());
        }
        // Waiting for every copy keeps the spawns out of what a test counts afterwards.
        EXPECT_TRUE(world.StepUntil([&] {
            return std::all_of(units.begin(), units.end(),
                               [&](TestUnit* unit) { return CopyOf(unit) != nullptr; });
        }));
        return units;
    }

    SteppedEngine world;  // 0.01 s frames; the server sends every 0.05 s by default
    NetworkServer server;
    NetworkClient client;
    CountingTransport* counting = nullptr;
};

TEST_F(SendIntervalTest, AConnectionGetsOneWritePerIntervalWithTheNewestFields) {
    TestUnit* unit = SpawnAndWait<TestUnit>("TestUnit");
    TestUnit* copy = FindOnClient<TestUnit>(client);
    // Joining and spawning have already caused writes, so only the difference counts.
    const int before = counting->writes;
    for (int frame = 1; frame <= 100; ++frame) {
        unit->position = engine::Vec3{static_cast<float>(frame), 0, 0};
        world.Step();
    }
    // One second of frames that all changed a field: twenty sends, each a single write.
    EXPECT_GE(counting->writes - before, 19);
    // 100 frames of 0.01 s make 1 s, and 1 s / 0.05 s gives 20 sends. One more or less is allowed
    // because the loop can start anywhere within an interval.
    EXPECT_LE(counting->writes - before, 21);
    // The last value may still wait for its send when the loop ends.
    ASSERT_TRUE(world.StepUntil([&] { return copy->position.get().x == 100.0f; }));
}

TEST_F(SendIntervalTest, EveryObjectChangedInAnIntervalTravelsInOneMessage) {
    const std::vector<TestUnit*> units = SpawnUnits(5);
    counting->deltaBatches.clear();
    // Each unit gets its own x, 1 to 5, so deltas applied to the wrong unit would show.
    for (int i = 0; i < 5; ++i) units[i]->position = engine::Vec3{i + 1.0f, 2, 0};
    // A second changed field on one unit must not add another entry to the batch.
    units[3]->health = 7;
    ASSERT_TRUE(world.StepUntil([&] { return CopyOf(units[3])->health.get() == 7; }));
    // Ten frames are 0.1 s, two send intervals, enough for a second batch to appear if there were
    // one.
    for (int frame = 0; frame < 10; ++frame) world.Step();
    // A single element of value 5: one batch, holding five objects.
    EXPECT_EQ(counting->deltaBatches, std::vector<size_t>{5});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(CopyOf(units[i])->position.get().x, i + 1.0f);
}

TEST_F(SendIntervalTest, ABatchBeyondTheFrameLimitGoesOutAsSeveralMessages) {
    const std::vector<TestUnit*> units = SpawnUnits(40);
    // Forty moved units take about 640 bytes of deltas.
    const size_t limit = 200;
    // Lowered only after the spawns, so the limit applies to the deltas alone. About 640 bytes
    // against 200 need at least four frames.
    counting->limits.maxMessageSize = limit;
    counting->deltaBatches.clear();
    // Spawn frames were sent under the larger limit and must not count here.
    counting->largestFrame = 0;
    for (auto* unit : units) unit->position = engine::Vec3{9, 1, 0};
    ASSERT_TRUE(world.StepUntil([&] {
        return std::all_of(units.begin(), units.end(), [&](TestUnit* unit) {
            return CopyOf(unit) != nullptr && CopyOf(unit)->position.get().x == 9;
        });
    }));
    EXPECT_TRUE(client.isConnected());
    EXPECT_GT(counting->deltaBatches.size(), 1u);
    // The batch sizes add up to 40, so no unit was left out and none was sent twice.
    EXPECT_EQ(
        std::accumulate(counting->deltaBatches.begin(), counting->deltaBatches.end(), size_t{0}),
        units.size());
    EXPECT_LE(counting->largestFrame, limit);
}

/// A second client, sent in another frame of the interval than the first: each sees the
/// gauges (objects of no room) on its own schedule.
class SendIntervalCallsTest : public SendIntervalTest {
  protected:
    void SetUp() override {
        // Comes first: it starts the server whose port the second client dials.
        SendIntervalTest::SetUp();
        other.onConnected = [this] { other.Ready(); };
        other.Connect(std::make_unique<MemoryClientTransport>(), "", server.port(), false);
        ASSERT_TRUE(world.StepUntil([&] {
            // The connections are ordered by id, so the last one is the newcomer.
            return server.connections().size() == 2 &&
                   server.connections().rbegin()->second->isReady;
        }));
    }

    Gauge* SpawnGauge() {
        // The spawn is awaited on both clients, so calls made afterwards have two observers.
        auto* object = engine::Templates::Instantiate("Gauge", engine::Vec3{});
        EXPECT_TRUE(server.Spawn(*object));
        EXPECT_TRUE(world.StepUntil([&] {
            return FindOnClient<Gauge>(client) != nullptr && FindOnClient<Gauge>(other) != nullptr;
        }));
        return object->GetComponent<Gauge>();
    }
    std::vector<Gauge*> Copies() {
        return {FindOnClient<Gauge>(client), FindOnClient<Gauge>(other)};
    }

    NetworkClient other;
};

TEST_F(SendIntervalCallsTest, ANewestOnlyCallSendsItsLastValueAndOtherCallsAllArrive) {
    Gauge* gauge = SpawnGauge();
    // Within one interval: five levels and three ticks, interleaved.
    gauge->Level(0.1f);
    gauge->Tick(1);
    gauge->Level(0.2f);
    gauge->Level(0.3f);
    gauge->Tick(2);
    gauge->Level(0.4f);
    gauge->Tick(3);
    gauge->Level(0.5f);
    for (Gauge* copy : Copies()) {
        ASSERT_TRUE(world.StepUntil([&] { return copy->ticks.size() == 3; }));
    }
    // Two more intervals, in which an outdated level would still turn up.
    for (int i = 0; i < 10; ++i) world.Step();
    for (Gauge* copy : Copies()) {
        EXPECT_EQ(copy->levels, std::vector<float>{0.5f});
        EXPECT_EQ(copy->ticks, (std::vector<int>{1, 2, 3}));
    }

    // The next interval carries its own newest level.
    gauge->Level(0.6f);
    // Both clients are served by the same call, so the second copy may already have its level when
    // its turn comes.
    for (Gauge* copy : Copies()) {
        ASSERT_TRUE(world.StepUntil([&] { return copy->levels.size() == 2; }));
        EXPECT_EQ(copy->levels.back(), 0.6f);
    }
}

TEST_F(SendIntervalCallsTest, ALevelSetEveryFrameArrivesOncePerSendEndingWithTheNewest) {
    Gauge* gauge = SpawnGauge();
    for (int frame = 1; frame <= 100; ++frame) {
        gauge->Level(static_cast<float>(frame));
        world.Step();
    }
    for (Gauge* copy : Copies()) {
        ASSERT_TRUE(
            world.StepUntil([&] { return !copy->levels.empty() && copy->levels.back() == 100; }));
        // 100 calls shrink to about 20 arrivals, one for each send in the second the loop takes.
        EXPECT_GE(copy->levels.size(), 19u);
        EXPECT_LE(copy->levels.size(), 21u);
        // Each level at most once: strictly rising.
        EXPECT_TRUE(std::adjacent_find(copy->levels.begin(), copy->levels.end(),
                                       std::greater_equal<>()) == copy->levels.end());
    }
}

TEST_F(SendIntervalCallsTest, CallsMadeBeforeAConnectionSawTheObjectAreNotForIt) {
    Gauge* gauge = SpawnGauge();
    NetworkClient late;
    // No onConnected is set, so this client connects but does not become ready until the test says
    // so.
    late.Connect(std::make_unique<MemoryClientTransport>(), "", server.port(), false);
    ASSERT_TRUE(world.StepUntil([&] { return server.connections().size() == 3; }));
    // Drops the '+' events of the first two clients, so their lists begin with the calls below.
    ClientEvents().clear();
    gauge->Level(0.5f);
    gauge->Tick(7);
    // The third connection starts to see the gauge in the next frame, before those calls go out.
    late.Ready();
    ASSERT_TRUE(world.StepUntil([&] { return FindOnClient<Gauge>(late) != nullptr; }));
    // Made once the late client has its copy, so this is the first call meant for it.
    gauge->Tick(8);
    // Twenty frames are four intervals, time for a call wrongly kept for the late client to
    // arrive.
    for (int i = 0; i < 20; ++i) world.Step();
    const std::vector<Event> seen{{'L', 0.5f}, {'T', 7}, {'T', 8}};
    EXPECT_EQ(ClientEvents()[&client], seen);
    EXPECT_EQ(ClientEvents()[&other], seen);
    // Neither the level 0.5 nor tick 7 appears, although the client was already connected when
    // they were made.
    EXPECT_EQ(ClientEvents()[&late], (std::vector<Event>{{'+', 0}, {'T', 8}}));
}

/// Calls made between two frames, all in one send interval, and what each client then sees.
struct OrderCase {
    // Also used as the name of the generated test, so it may hold only letters, digits and
    // underscores and must be unique.
    const char* name;
    bool spawnFirst;    // the object is spawned in the same interval as the calls
    const char* steps;  // 'l' level (the running count), 't' tick (same), 'd' destroy
    std::vector<Event> expected;
};

// Found by GoogleTest through the argument's namespace; it would otherwise print the struct as raw
// bytes.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class SendIntervalOrderTest : public SendIntervalCallsTest,
                              public ::testing::WithParamInterface<OrderCase> {};

TEST_P(SendIntervalOrderTest, NoCallOvertakesAnotherOrItsObjectsSpawnOrDestroy) {
    const OrderCase& c = GetParam();
    engine::GameObject* object = nullptr;
    if (c.spawnFirst) {
        object = engine::Templates::Instantiate("Gauge", engine::Vec3{});
        // No wait here: the spawn has to be still unsent when the calls are made.
        ASSERT_TRUE(server.Spawn(*object));
    } else {
        object = &SpawnGauge()->gameObject();
        // The object was spawned beforehand, so its '+' is not part of what the case expects.
        ClientEvents().clear();
    }
    Gauge* gauge = object->GetComponent<Gauge>();
    int count = 0;
    for (const char* step = c.steps; *step != 0; ++step) {
        // Counts every step, whatever its kind, so a value tells the call's position in the
        // string.
        ++count;
        if (*step == 'l') gauge->Level(static_cast<float>(count));
        if (*step == 't') gauge->Tick(count);
        // The cases put 'd' last, so the gauge is not called after its object was destroyed.
        if (*step == 'd') server.Destroy(*object);
    }
    for (const NetworkClient* each : {&client, &other}) {
        // Waits for at least the expected number, so surplus events fail the comparison below and
        // not the wait.
        ASSERT_TRUE(
            world.StepUntil([&] { return ClientEvents()[each].size() >= c.expected.size(); }));
    }
    for (int i = 0; i < 10; ++i) world.Step();  // nothing more comes
    EXPECT_EQ(ClientEvents()[&client], c.expected);
    EXPECT_EQ(ClientEvents()[&other], c.expected);
}

// In "ltllt" the calls are L1, T2, L3, L4, T5. L4 replaces both earlier levels and keeps its own
// place, which gives T2, L4, T5. In "ltld" L3 replaces L1, and both remaining calls still come
// before the '-'.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendIntervalOrderTest,
    ::testing::Values(
        OrderCase{
            "ALevelGoesOutWhereItsNewestWasCalled", false, "ltllt", {{'T', 2}, {'L', 4}, {'T', 5}}},
        OrderCase{"ATickAfterTheLastLevelStaysBehindIt", false, "lt", {{'L', 1}, {'T', 2}}},
        OrderCase{"CallsOfANewObjectFollowItsSpawn", true, "tl", {{'+', 0}, {'T', 1}, {'L', 2}}},
        OrderCase{"CallsBeforeADestroyArriveBeforeTheObjectGoes",
                  false,
                  "ltld",
                  {{'T', 2}, {'L', 3}, {'-', 0}}}),
    [](const ::testing::TestParamInfo<OrderCase>& param) { return param.param.name; });

TEST_F(SendIntervalTest, ACallWithoutObserversIsNotEncoded) {
    Gauge* gauge = SpawnAndWait<Gauge>("Gauge");
    Counted::writes = 0;
    gauge->Tick(1);
    // Checked without a step in between: the argument is encoded during the call, once, and not
    // when the interval ends.
    EXPECT_EQ(Counted::writes, 1);

    client.Disconnect();
    // Until the server has dropped the connection, the client would still count as an observer.
    ASSERT_TRUE(world.StepUntil([&] { return server.connections().empty(); }));
    gauge->Tick(2);
    EXPECT_EQ(Counted::writes, 1);
}

}  // namespace
}  // namespace zoo::net
