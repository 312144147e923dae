// Cost of the synchronised-field forms and of a command-to-update round trip over loopback
// WebSockets. Figures only; nothing here asserts on time.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/log.h"
#include "net/internal_messages.h"
#include "net/memory_transport.h"
#include "net/net_test_support.h"  // tests/net

namespace {

using namespace zoo;
using net::testing::TestPlayer;

/// A unit as the match moves it: one position on the board's plane.
class PlaneUnit : public net::NetworkBehaviour {
  public:
    SyncVar<engine::Vec2> position{this, engine::Vec2{}};
};

// Both templates put the identity and the match component on the object before the behaviours, and
// they differ only in the added TestBar. Registration runs again on each benchmark call, so the
// same two names are registered many times in one process.
void RegisterPlaneUnit() {
    engine::Templates::Register("PlaneUnit", [](engine::GameObject& root) {
        root.AddComponent<net::NetworkIdentity>();
        root.AddComponent<net::NetworkMatch>();
        root.AddComponent<PlaneUnit>();
    });
    engine::Templates::Register("PlaneBarUnit", [](engine::GameObject& root) {
        root.AddComponent<net::NetworkIdentity>();
        root.AddComponent<net::NetworkMatch>();
        root.AddComponent<PlaneUnit>();
        root.AddComponent<net::testing::TestBar>();
    });
}

// The returned pointers do not own anything: the objects belong to the engine, so callers create
// their SteppedEngine first and keep it alive while they use the units. No server spawns these
// units; they are serialised directly.
std::vector<PlaneUnit*> MakeUnits(int count) {
    RegisterPlaneUnit();
    std::vector<PlaneUnit*> units;
    for (int i = 0; i < count; ++i) {
        units.push_back(
            engine::Templates::Instantiate("PlaneUnit", engine::Vec3{})->GetComponent<PlaneUnit>());
    }
    return units;
}

/// Thirty units that all moved this frame: one `zoo.DeltaBatch` holding each unit's delta.
void BM_EncodeDeltaThirtyMovingUnits(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    net::testing::SteppedEngine world;
    const std::vector<PlaneUnit*> units = MakeUnits(30);
    float t = 0;
    size_t bytes = 0;
    net::NetworkWriter deltas;
    // ends[i] is the writer's size after unit i, so unit i's bytes run from ends[i - 1], or 0 for
    // the first, up to ends[i].
    std::vector<size_t> ends;
    net::DeltaBatchMessage message;
    for (auto _ : state) {
        // Moving x forward each iteration makes every assignment below a real change, so there is
        // a delta to write for each unit.
        t += 0.05f;
        deltas.Clear();
        ends.clear();
        for (size_t i = 0; i < units.size(); ++i) {
            units[i]->position = engine::Vec2{t, static_cast<float>(i)};
            deltas.WriteVarUInt(1);  // one behaviour
            units[i]->SerializeSyncVars(deltas, false);
            // Drops the change marks once the delta is written, so the next iteration starts with
            // nothing pending and measures the same work.
            units[i]->ClearAllDirtyBits();
            ends.push_back(deltas.size());
        }
        // The spans are cut in a second pass, after the last write to deltas, because a writer
        // that grows may move its buffer and leave earlier spans dangling.
        message.objects.clear();
        // The step expression sets begin to the end of the unit just handled and then advances i.
        // With ends of 9 and 18, unit 0 gets offset 0 and length 9, then unit 1 gets offset 9 and
        // length 9.
        for (size_t i = 0, begin = 0; i < units.size(); begin = ends[i++]) {
            message.objects.push_back(
                {static_cast<uint32_t>(i + 1), deltas.span().subspan(begin, ends[i] - begin)});
        }
        // A new writer per iteration keeps the cost of growing the batch buffer inside the
        // measured time, unlike deltas, which is reused.
        net::NetworkWriter batch;
        net::WriteMessage(batch, message);
        bytes = batch.size();
        // Makes the encoded bytes count as used, so the compiler cannot drop the encoding as dead
        // work.
        benchmark::DoNotOptimize(batch.data().data());
    }
    state.counters["batch_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeDeltaThirtyMovingUnits);

// Encodes one batch up front and decodes those same bytes in every iteration. The units serve as
// both source and target: entry i of the message belongs to units[i], so no lookup by object id is
// part of the cost.
void BM_DecodeDeltaThirtyMovingUnits(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    net::testing::SteppedEngine world;
    const std::vector<PlaneUnit*> units = MakeUnits(30);
    // One writer per unit, all created before any span is taken; they have to stay alive until
    // WriteMessage has copied the payloads into the batch.
    std::vector<net::NetworkWriter> payloads(units.size());
    net::DeltaBatchMessage message;
    for (size_t i = 0; i < units.size(); ++i) {
        // With x at 1 even unit 0, at {1, 0}, differs from the zero position it is reset to, so
        // each unit has something to send and later to receive.
        units[i]->position = engine::Vec2{1, static_cast<float>(i)};
        payloads[i].WriteVarUInt(1);
        units[i]->SerializeSyncVars(payloads[i], false);
        units[i]->position = engine::Vec2{};
        message.objects.push_back({static_cast<uint32_t>(i + 1), payloads[i].span()});
    }
    net::NetworkWriter batch;
    net::WriteMessage(batch, message);
    for (auto _ : state) {
        net::NetworkReader reader(batch.span());
        uint64_t id;
        std::span<const uint8_t> block;
        // Undoes the framing of WriteMessage: first the message id, then the block with the body.
        // The id is read just to move past it, since the type is known here.
        reader.ReadVarUInt(id);
        reader.ReadBlock(block);
        net::DeltaBatchMessage received;
        net::DecodeMessage(block, received);
        for (size_t i = 0; i < received.objects.size(); ++i) {
            net::NetworkReader fields(received.objects[i].payload);
            uint64_t behaviours;
            // Steps over the behaviour count, written as 1 above, so that the reader stands at the
            // first field.
            fields.ReadVarUInt(behaviours);
            // Given a reader instead of a writer, the same call takes the fields in.
            units[i]->SerializeSyncVars(fields, false);
        }
        for (auto* unit : units) unit->position = engine::Vec2{};  // so every read is a change
    }
    state.counters["batch_bytes"] = static_cast<double>(batch.size());
}
BENCHMARK(BM_DecodeDeltaThirtyMovingUnits);

/// Each of N clients sends a command on its player; one iteration ends when every client has
/// seen its new score come back as a field update. Frames are stepped as fast as they go.
void BM_CommandToUpdateRoundTrip(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    const int clients = static_cast<int>(state.range(0));
    net::testing::SteppedEngine world;
    net::NetworkServer server;
    server.onAddPlayer = [&](net::NetworkConnectionToClient& conn) {
        auto* player = engine::Templates::Instantiate("TestPlayer", engine::Vec3{});
        // One room per connection, as in a match server.
        player->GetComponent<net::NetworkMatch>()->matchId = engine::Guid::NewGuid();
        server.AddPlayerForConnection(conn, *player);
    };
    // Port 0 lets the system pick a free port, which the clients then learn from server.port().
    server.Listen(std::make_unique<net::WebSocketServerTransport>("127.0.0.1"), 0);
    std::vector<std::unique_ptr<net::NetworkClient>> peers;
    for (int i = 0; i < clients; ++i) {
        auto client = std::make_unique<net::NetworkClient>();
        // The unique_ptr is moved into peers below, so the callback captures the plain pointer;
        // the client itself stays at the same address.
        auto* raw = client.get();
        // Set before Connect so the event cannot be missed. Ready goes out ahead of AddPlayer.
        client->onConnected = [raw] {
            raw->Ready();
            raw->AddPlayer();
        };
        client->Connect(std::make_unique<net::WebSocketClientTransport>(), "127.0.0.1",
                        server.port(), false);
        peers.push_back(std::move(client));
    }
    // Gives one entry per peer in peer order, null while that client has no local player yet.
    auto players = [&] {
        std::vector<TestPlayer*> out;
        for (auto& peer : peers) {
            auto* identity = peer->localPlayer();
            out.push_back(identity ? identity->gameObject().GetComponent<TestPlayer>() : nullptr);
        }
        return out;
    };
    // Joining is finished before the timed loop, which uses the player pointers without a null
    // check.
    world.StepUntil(
        [&] {
            for (auto* p : players()) {
                if (p == nullptr) return false;
            }
            return true;
        },
        100000);
    int score = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        // A fresh value each round means the score left from the round before cannot pass for the
        // answer.
        ++score;
        auto all = players();
        for (auto* p : all) p->SetScore(score);
        bool done = false;
        // The guard turns a lost update into a reported error instead of an endless loop.
        for (int guard = 0; !done && guard < 1000000; ++guard) {
            world.Step();
            ++frames;
            done = true;
            // Clients may get their update in different frames; those already at the new score
            // keep it, so the loop ends with the slowest one.
            for (auto* p : all) done = done && p->score.get() == score;
        }
        if (!done) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("updates did not come back");
            break;
        }
    }
    state.counters["frames_per_round_trip"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["clients"] = clients;
}
BENCHMARK(BM_CommandToUpdateRoundTrip)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

/// Rooms of 30 units that all move every 1/120 s frame, each room watched by two clients over
/// the in-memory transport (raw peers that only count what they get). One iteration is one
/// simulated second; the second argument is the send interval in milliseconds (0 = every
/// frame), the third how many of a room's units also carry a progress bar whose newest-only
/// fill call is made every frame. Time per iteration / rooms = server cost per room-second.
void BM_RoomsSendingToTwoClients(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    const int rooms = static_cast<int>(state.range(0));
    const int barsPerRoom = static_cast<int>(state.range(2));
    net::testing::SteppedEngine world;
    net::NetworkServer server;
    // Milliseconds to seconds: 50 becomes 0.05.
    server.settings.sendInterval = static_cast<double>(state.range(1)) / 1000.0;
    std::vector<engine::Guid> roomIds;
    for (int i = 0; i < rooms; ++i) roomIds.push_back(engine::Guid::NewGuid());
    int seated = 0;
    server.onAddPlayer = [&](net::NetworkConnectionToClient& conn) {
        auto* player = engine::Templates::Instantiate("TestPlayer", engine::Vec3{});
        // Two connections share a room: seats 0 and 1 go to room 0, seats 2 and 3 to room 1. The
        // counter also tells the setup below when everybody has joined.
        player->GetComponent<net::NetworkMatch>()->matchId = roomIds[seated++ / 2];
        server.AddPlayerForConnection(conn, *player);
    };
    server.Listen(std::make_unique<net::MemoryServerTransport>(), 0);
    std::vector<std::unique_ptr<net::MemoryClientTransport>> peers;
    size_t bytes = 0;
    size_t frames = 0;
    // The raw peers have no NetworkClient to do the handshake, so its three messages are encoded
    // once, in order, and the same bytes are sent by each peer.
    net::NetworkWriter setup;
    net::WriteMessage(setup, net::HelloMessage{net::kProtocolVersion});
    net::WriteMessage(setup, net::ReadyMessage{});
    net::WriteMessage(setup, net::AddPlayerMessage{});
    for (int i = 0; i < rooms * 2; ++i) {
        auto peer = std::make_unique<net::MemoryClientTransport>();
        peer->onData = [&](std::span<const uint8_t> frame) {
            bytes += frame.size();
            ++frames;
        };
        peer->Connect("", server.port(), false);
        peers.push_back(std::move(peer));
    }
    auto pollPeers = [&] {
        for (auto& peer : peers) peer->Poll();
    };
    // The accept loop below covers just the connections the server already knows, so all of them
    // have to be there first.
    world.StepUntil([&] {
        pollPeers();
        return server.connections().size() == peers.size();
    });
    for (auto& [id, conn] : server.connections()) server.AcceptConnection(*conn);
    for (auto& peer : peers) peer->Send(setup.span());
    world.StepUntil([&] {
        pollPeers();
        return seated == rooms * 2;
    });
    RegisterPlaneUnit();
    std::vector<PlaneUnit*> units;
    std::vector<net::testing::TestBar*> bars;
    for (int r = 0; r < rooms; ++r) {
        for (int u = 0; u < 30; ++u) {
            // With 6 bars per room, units 0 to 5 get the bar template and the other 24 the plain
            // one.
            auto* object = engine::Templates::Instantiate(
                u < barsPerRoom ? "PlaneBarUnit" : "PlaneUnit", engine::Vec3{});
            // The room is set before Spawn, so the unit already belongs to it when the server
            // announces it.
            object->GetComponent<net::NetworkMatch>()->matchId = roomIds[r];
            server.Spawn(*object);
            units.push_back(object->GetComponent<PlaneUnit>());
            if (auto* bar = object->GetComponent<net::testing::TestBar>()) bars.push_back(bar);
        }
    }
    constexpr double kFrame = 1.0 / 120.0;
    float t = 0;
    for (int i = 0; i < 120; ++i) world.engine->Step(kFrame);  // spawns go out
    // Takes in what the warm-up second produced before the counters go back to zero, which keeps
    // spawn traffic out of the per-second figures.
    pollPeers();
    bytes = frames = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < 120; ++frame) {
            t += static_cast<float>(kFrame);
            for (size_t i = 0; i < units.size(); ++i) {
                units[i]->position = engine::Vec2{t, static_cast<float>(i % 10)};
            }
            // The fill climbs from 0 to 119/120 and starts again with the next simulated second.
            for (auto* bar : bars) bar->Fill(static_cast<float>(frame) / 120.0f);
            world.engine->Step(kFrame);
            pollPeers();
        }
    }
    // Each iteration is one second for two clients per room: 5 iterations with 10 rooms make 100
    // client-seconds.
    const double clientSeconds = static_cast<double>(state.iterations()) * rooms * 2;
    state.counters["bytes_per_client_s"] = static_cast<double>(bytes) / clientSeconds;
    state.counters["writes_per_client_s"] = static_cast<double>(frames) / clientSeconds;
    state.counters["rooms"] = rooms;
}
// Arguments are rooms, send interval and bars per room. The last two cases differ only in the
// bars, so their difference is what the fill calls cost.
BENCHMARK(BM_RoomsSendingToTwoClients)
    ->Args({10, 0, 0})
    ->Args({10, 50, 0})
    ->Args({100, 0, 0})
    ->Args({100, 50, 0})
    ->Args({100, 50, 6})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
