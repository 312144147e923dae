/*
 * Checks how connections end: which close code and reason reach the other side, what the log says,
 * and what happens when no close frame comes. The first fixture goes through NetworkServer,
 * NetworkClient and an authenticator on a stepped engine, and records the server's view in
 * onDisconnected. The later tests work below that layer, mostly with TransportPair, two bare
 * WebSocket transports driven by polling in wall time, and with SilentPeer as the unresponsive
 * side. Several tests are tables: a row supplies the limits or the action, and the loop connects,
 * waits and checks.
 */
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <tuple>

#include "net/internal_messages.h"
#include "net/network_authenticator.h"
#include "net_test_support.h"
#include "silent_peer.h"

namespace zoo::net {
namespace {

using testing::SilentPeer;
using testing::SteppedEngine;

/// Holds every new connection unauthenticated until the test decides.
class WaitingAuthenticator : public NetworkAuthenticator {
  public:
    // With acceptAtOnce false this makes no decision, so the connection stays unauthenticated
    // until the test rejects it or the client breaks a rule.
    void OnServerAuthenticate(NetworkConnectionToClient& conn) override {
        if (acceptAtOnce) ServerAccept(conn);
    }
    // The client accepts without waiting for the server. Join relies on this: it waits for
    // client.isConnected() even in the cases where the server holds the connection back.
    void OnClientAuthenticate() override { ClientAccept(); }
    bool acceptAtOnce = true;
};

class ClosingHandshake : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* holder = engine::GameObject::Create("Auth");
        auth = holder->AddComponent<WaitingAuthenticator>();
        server.authenticator = auth;
        // Keeps the status seen by the server for each ended connection, in order, so tests read
        // the latest with back().
        server.onDisconnected = [this](NetworkConnectionToClient& conn) {
            closedOnServer.push_back(conn.closeStatus);
        };
        auto transport = std::make_unique<WebSocketServerTransport>("127.0.0.1");
        // The peer's answer to a close comes when the test next steps it, which on a busy
        // machine can be long after the close went out.
        transport->limits.closeTimeoutSeconds = kCloseWait;
        ASSERT_TRUE(server.Listen(std::move(transport), 0));
    }

    static constexpr double kCloseWait = 20;

    /// Connects and waits until the server holds the connection.
    NetworkConnectionToClient* Join(NetworkClient& client, size_t maxMessageSize = 256 * 1024) {
        // Joining is recognised by the count rising by exactly one, so no other connection may
        // come or go during the wait.
        size_t before = server.connections().size();
        auto transport = std::make_unique<WebSocketClientTransport>();
        // Limits are set before the transport is moved into the client, so they are in place when
        // the connection starts.
        transport->limits.maxMessageSize = maxMessageSize;
        transport->limits.closeTimeoutSeconds = kCloseWait;
        client.Connect(std::move(transport), "127.0.0.1", server.port(), false);
        bool joined = world.StepUntil(
            [&] { return client.isConnected() && server.connections().size() == before + 1; });
        EXPECT_TRUE(joined);
        // Takes the last entry as the connection just made, which counts on newer connections
        // sorting after older ones. A failed join gives null, and callers must check for it before
        // using the pointer.
        return joined ? server.connections().rbegin()->second.get() : nullptr;
    }

    bool StepUntilClosed(NetworkClient& client) {
        return world.StepUntil([&] { return !client.isActive(); });
    }

    engine::LogCapture logs;
    SteppedEngine world;
    WaitingAuthenticator* auth = nullptr;
    NetworkServer server;
    std::vector<CloseStatus> closedOnServer;
};

// Packs whole ping messages until the size passes the limit, so the result is well formed and
// exceeds the limit by no more than one message. With a limit of 65536 it holds at least 65537
// bytes. The close it provokes is therefore about size, not content.
std::vector<uint8_t> OversizedPings(size_t limit) {
    NetworkWriter writer;
    while (writer.size() <= limit) WriteMessage(writer, PingMessage{});
    return writer.data();
}

TEST_F(ClosingHandshake, ServerStartedClosesCarryTheirCode) {
    struct Case {
        const char* name;
        bool authenticated;
        // What provokes the close; it gets both ends because some rows act on the client and
        // others on the server.
        std::function<void(NetworkClient&, NetworkConnectionToClient&)> close;
        CloseCode code;
        std::string reason;
        /// The client answers with the same code, unless it closed first on its own: after a
        /// `zoo.Goodbye`, or when the WebSocket layer itself fails an oversized message.
        bool echoed = false;
    };
    // Read from the live transport so that the oversized row follows whatever limit the server
    // really has.
    const size_t serverLimit = server.transport()->limits.maxMessageSize;
    const std::vector<Case> cases = {
        {"normal close", true,
         [](NetworkClient&, NetworkConnectionToClient& conn) { conn.Disconnect(); },
         CloseCode::kNormal, "normal closure", true},
        {"malformed message", true,
         [](NetworkClient& client, NetworkConnectionToClient&) {
             // Goes straight to the transport, below the message layer, because the client would
             // not build such a batch through its normal Send.
             client.transport()->Send(std::vector<uint8_t>{0x05});
         },
         CloseCode::kProtocolError, "malformed batch"},
        {"oversized message", true,
         [&](NetworkClient& client, NetworkConnectionToClient&) {
             client.transport()->Send(OversizedPings(serverLimit));
         },
         CloseCode::kMessageTooBig, ""},
        {"refused login", false,
         [this](NetworkClient&, NetworkConnectionToClient& conn) { auth->ServerReject(conn); },
         CloseCode::kPolicyViolation, "authentication failed"},
        {"message before login", false,
         [](NetworkClient& client, NetworkConnectionToClient&) { client.Send(ReadyMessage{}); },
         CloseCode::kPolicyViolation, "zoo.Ready received before authentication"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before Join, because the authenticator looks at it when the connection
        // arrives.
        auth->acceptAtOnce = c.authenticated;
        NetworkClient client;
        // The client's own limit is twice the server's, so that in the oversized row the server is
        // the side whose limit is broken.
        auto* conn = Join(client, 2 * serverLimit);
        ASSERT_NE(conn, nullptr);
        // Copied before the close: the server owns the connection object, and the pointer may not
        // outlive it.
        const std::string id = std::to_string(conn->connectionId);
        c.close(client, *conn);
        ASSERT_TRUE(StepUntilClosed(client));
        EXPECT_EQ(client.closeStatus().code, c.code);
        EXPECT_EQ(client.closeStatus().reason, c.reason);
        // A close without a fault is logged too, plainly.
        if (c.code == CloseCode::kNormal) {
            EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, "[Server] Closing connection " + id +
                                                                  " (1000): " + c.reason));
        }
        // The client answered the close frame: the server saw the same code come back.
        ASSERT_TRUE(world.StepUntil([&] { return server.connections().empty(); }));
        // Guards the call to back() below, which is undefined on an empty vector.
        ASSERT_FALSE(closedOnServer.empty());
        if (c.echoed) {
            EXPECT_EQ(closedOnServer.back().code, c.code);
        }
    }
}

TEST_F(ClosingHandshake, ClientStartedClosesCarryTheirCode) {
    struct Case {
        const char* name;
        std::function<void(NetworkClient&, NetworkConnectionToClient&)> close;
        CloseCode code;
        std::string reason;
        bool echoed = true;
    };
    // Used for both the client's limit and the size of the oversized payload, so the two must
    // change together.
    const size_t clientLimit = 64 * 1024;
    const std::vector<Case> cases = {
        {"normal close",
         [](NetworkClient& client, NetworkConnectionToClient&) { client.Disconnect(); },
         CloseCode::kNormal, "normal closure"},
        {"malformed message",
         [this](NetworkClient&, NetworkConnectionToClient& conn) {
             server.transport()->Send(conn.connectionId, std::vector<uint8_t>{0x05});
         },
         CloseCode::kProtocolError, "malformed batch from the server"},
        {"oversized message",
         [&](NetworkClient&, NetworkConnectionToClient& conn) {
             // Just over 64 KiB, which breaks the limit given to the client in Join. The client
             // then has to start the close.
             server.transport()->Send(conn.connectionId, OversizedPings(clientLimit));
         },
         CloseCode::kMessageTooBig, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The wait below ends as soon as this list is non-empty, so an entry left from the
        // previous row would satisfy it at once and the old status would be checked.
        closedOnServer.clear();
        NetworkClient client;
        auto* conn = Join(client, clientLimit);
        ASSERT_NE(conn, nullptr);
        c.close(client, *conn);
        ASSERT_TRUE(world.StepUntil([&] { return !closedOnServer.empty(); }));
        EXPECT_EQ(closedOnServer.back().code, c.code);
        EXPECT_EQ(closedOnServer.back().reason, c.reason);
        // The server's view was checked first; the client finishes later, once the answer to its
        // close has come back.
        ASSERT_TRUE(StepUntilClosed(client));
        // The server's answer echoes the code.
        if (c.echoed) {
            EXPECT_EQ(client.closeStatus().code, c.code);
        }
    }
}

TEST_F(ClosingHandshake, ShutdownSendsGoingAwayToEveryConnection) {
    NetworkClient first;
    NetworkClient second;
    ASSERT_NE(Join(first), nullptr);
    ASSERT_NE(Join(second), nullptr);
    // In-process clients answer only when the test steps them, which the blocking stop does
    // not: keep its wait short.
    server.transport()->limits.closeTimeoutSeconds = 0.1;
    // Blocks while it closes the connections. The clients read their close frames afterwards, when
    // the next two lines step the world.
    server.Shutdown();
    ASSERT_TRUE(StepUntilClosed(first));
    ASSERT_TRUE(StepUntilClosed(second));
    for (auto* client : {&first, &second}) {
        EXPECT_EQ(client->closeStatus().code, CloseCode::kGoingAway);
        EXPECT_EQ(client->closeStatus().reason, "server shutting down");
    }
    EXPECT_TRUE(
        logs.Contains(engine::LogLevel::Info,
                      "[Server] Closing every connection (2) with 1001: server shutting down"));
}

TEST_F(ClosingHandshake, FullServerTurnsNewcomersAwayWithItsOwnCode) {
    // Here zero means that nobody may join.
    server.settings.maxConnections = 0;
    NetworkClient client;
    // Connects directly instead of through Join, which waits for the server to hold the connection
    // and would fail here.
    client.Connect(std::make_unique<WebSocketClientTransport>(), "127.0.0.1", server.port(), false);
    ASSERT_TRUE(StepUntilClosed(client));
    EXPECT_EQ(client.closeStatus().code, CloseCode::kServerFull);
}

/// Raw transports, no engine: the queue and the time-out are theirs.
struct TransportPair {
    // The callbacks capture `this`, so a pair must stay where it was built. Tests create it as a
    // local and do not move it.
    TransportPair() {
        server.onConnected = [this](int id, const std::string&) { serverId = id; };
        server.onDisconnected = [this](int, const CloseStatus& peer) {
            serverClosed = true;
            serverSaw = peer;
        };
        // Counts bytes and ignores content, which is enough to tell whether everything sent has
        // arrived.
        client.onData = [this](std::span<const uint8_t> frame) { received += frame.size(); };
        client.onDisconnected = [this](const CloseStatus& peer) {
            clientClosed = true;
            clientSaw = peer;
        };
    }
    // Polls both ends in turn on the calling thread, so the callbacks run there too and the plain
    // fields need no locking. The `zoo::` prefix is needed because this method hides the free
    // function of the same name.
    bool PollUntil(const std::function<bool()>& condition) {
        return zoo::PollUntil(condition, [this] {
            server.Poll();
            client.Poll();
        });
    }

    // Declared first so that it is destroyed last and still captures what the transports log while
    // they shut down.
    engine::LogCapture logs;
    WebSocketServerTransport server{"127.0.0.1"};
    WebSocketClientTransport client;
    // Zero means that no connection has been reported yet; tests wait for it to change before they
    // use the id.
    int serverId = 0;
    size_t received = 0;
    bool serverClosed = false;
    bool clientClosed = false;
    CloseStatus serverSaw;
    CloseStatus clientSaw;
};

TEST(ClosingHandshakeTransport, QueuedDataGoesOutBeforeTheCloseFrame) {
    TransportPair pair;
    // The answer comes only after the peer has read all 3 MB; on a busy machine (or under
    // the sanitizers) that can take longer than the default wait, which is tested below.
    pair.server.limits.closeTimeoutSeconds = 20;
    ASSERT_TRUE(pair.server.Start(0));
    pair.client.Connect("127.0.0.1", pair.server.boundPort(), false);
    ASSERT_TRUE(pair.PollUntil([&] { return pair.serverId != 0 && pair.client.connected(); }));
    const std::vector<uint8_t> frame(200 * 1024, 0x5A);
    const int frames = 15;  // 3 MB: far more than one socket buffer holds
    // No poll runs between these sends and the Disconnect, so the close is requested while data is
    // still waiting to go out.
    for (int i = 0; i < frames; ++i) pair.server.Send(pair.serverId, frame);
    pair.server.Disconnect(pair.serverId, {CloseCode::kNormal, "match over"});
    ASSERT_TRUE(pair.PollUntil([&] { return pair.clientClosed && pair.serverClosed; }));
    // 15 frames of 204800 bytes are 3072000 bytes. A close frame that overtook the queue would
    // leave this total short.
    EXPECT_EQ(pair.received, frame.size() * frames);
    EXPECT_EQ(pair.clientSaw.code, CloseCode::kNormal);
    EXPECT_EQ(pair.clientSaw.reason, "match over");
    // The server gets the client's answer, which shows that the handshake completed in both
    // directions.
    EXPECT_EQ(pair.serverSaw.code, CloseCode::kNormal);
}

TEST(ClosingHandshakeTransport, APeerThatFallsSilentIsCutAndTheLogSaysWhy) {
    using std::chrono::milliseconds;
    // 16 of these 65536-byte frames make 1048576 bytes, the limit and the byte count expected in
    // the log line of the full-queue row.
    const std::vector<uint8_t> frame(64 * 1024, 0x5A);
    struct Case {
        const char* name;
        std::function<void(TransportLimits&)> limit;
        /// What the server does once the peer is connected, and then at every poll.
        std::function<void(TransportPair&)> start;
        // Left empty in rows where the server should simply wait; the loop tests it before
        // calling, since calling an empty std::function throws.
        std::function<void(TransportPair&)> eachPoll;
        /// The cut comes no earlier than this after the start.
        milliseconds notBefore;
        std::string because;
    };
    const std::vector<Case> cases = {
        {"no answer to the server's close frame",
         [](TransportLimits& l) { l.closeTimeoutSeconds = 0.3; },
         [](TransportPair& p) { p.server.Disconnect(p.serverId, CloseStatus{}); },
         {},
         milliseconds(300),
         "no close frame came back within 0.3 s of ours"},
        {"the idle time-out",
         [](TransportLimits& l) { l.idleTimeoutSeconds = 0.4; },
         {},
         {},
         milliseconds(400),
         "nothing arrived from it for 0.2 s after a keep-alive ping (idle time-out 0.4 s)"},
        // Once the socket buffers are full, frames wait in the queue until it overflows.
        {"a full send queue",
         [](TransportLimits& l) { l.maxSendQueueBytes = 1024 * 1024; },
         {},
         [&](TransportPair& p) { p.server.Send(p.serverId, frame); },
         milliseconds(0),
         "its send queue is full (1048576 bytes waiting; the peer does not read)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransportPair pair;
        // Applied before Start, so the limits are in place before the peer connects.
        c.limit(pair.server.limits);
        ASSERT_TRUE(pair.server.Start(0));
        SilentPeer silent(pair.server.boundPort());
        ASSERT_TRUE(pair.PollUntil([&] { return pair.serverId != 0; }));
        // Wall time, because bare transports have no stepped clock. It is taken before the row's
        // start action, so the action's own time-out lies wholly inside the measured span.
        const auto startedAt = std::chrono::steady_clock::now();
        if (c.start) c.start(pair);
        ASSERT_TRUE(pair.PollUntil([&] {
            // Sending stops once the server has reported the close, as the id no longer names a
            // live connection.
            if (c.eachPoll && !pair.serverClosed) c.eachPoll(pair);
            return pair.serverClosed;
        }));
        EXPECT_GE(std::chrono::steady_clock::now() - startedAt, c.notBefore);
        // No close frame was received from the peer, so there is no code of its own to report.
        EXPECT_EQ(pair.serverSaw.code, CloseCode::kAbnormal);
        EXPECT_TRUE(pair.logs.Contains(engine::LogLevel::Warning,
                                       "[Transport] Cut connection " +
                                           std::to_string(pair.serverId) +
                                           " without a close frame: " + c.because));
    }
}

TEST(ClosingHandshakeTransport, APeerThatGoesAwayWithoutACloseFrameIsLoggedToo) {
    TransportPair pair;
    ASSERT_TRUE(pair.server.Start(0));
    // Held by pointer so that the test can destroy it, and with it the socket, in the middle of
    // the run.
    auto peer = std::make_unique<SilentPeer>(pair.server.boundPort());
    ASSERT_TRUE(pair.PollUntil([&] { return pair.serverId != 0; }));
    peer.reset();  // the socket closes: no close frame
    ASSERT_TRUE(pair.PollUntil([&] { return pair.serverClosed; }));
    EXPECT_EQ(pair.serverSaw.code, CloseCode::kAbnormal);
    // The cause is the system's: end of file, or a reset where bytes were left unread.
    EXPECT_TRUE(pair.logs.ContainsSubstring(
        engine::LogLevel::Info, "[Transport] Connection " + std::to_string(pair.serverId) +
                                    " ended without a close frame: "));
    // That wording belongs to connections the server ends itself. Here the peer went first, so the
    // line is at Info level and no warning appears.
    EXPECT_FALSE(pair.logs.ContainsSubstring(engine::LogLevel::Warning, "Cut connection"));
}

TEST(ClosingHandshakeTransport, TheClientKnowsHowItsConnectionEnded) {
    using Kind = ConnectionEnd::Kind;
    const std::vector<uint8_t> frame(64 * 1024, 0x5A);
    struct Case {
        const char* name;
        std::function<void(TransportPair&)> limit;
        /// Once both sides hold the connection.
        std::function<void(TransportPair&)> start;
        /// Whether the client reads while the server ends it.
        bool clientReads;
        // When false, the server is not polled while the client's end is awaited. The idle
        // time-out row needs this: an unpolled server does not answer the keep-alive ping, so the
        // client hears nothing and gives up.
        bool serverReads;
        Kind kind;
        // Compared in full, except for a dropped connection, where it only has to be non-empty.
        std::string what;
        /// The server's transport line for it, before and after the connection's number.
        std::optional<std::tuple<engine::LogLevel, std::string, std::string>> serverLine;
    };
    const std::vector<Case> cases = {
        {"the server closes",
         {},
         [](TransportPair& p) {
             p.server.Disconnect(p.serverId, {CloseCode::kNoSuchRoom, "gone"});
         },
         true,
         true,
         Kind::kClosedByPeer,
         "(4001): gone",
         std::nullopt},
        {"the client closes",
         {},
         [](TransportPair& p) { p.client.Disconnect(); },
         true,
         true,
         Kind::kClosedHere,
         "(1000)",
         std::tuple{engine::LogLevel::Info, "[Transport] Connection ",
                    " closed by the peer (1000): normal closure"}},
        // The server cuts a client that does not read; the client finds its socket dropped.
        {"the server cuts a client that does not read",
         [](TransportPair& p) { p.server.limits.maxSendQueueBytes = 1024 * 1024; },
         [&](TransportPair& p) {
             // Polls the server alone, so the client reads nothing and the unsent frames pile up
             // to the 1 MiB limit. The main loop then polls the client, which discovers that its
             // socket is gone.
             ASSERT_TRUE(zoo::PollUntil([&] { return p.serverClosed; },
                                        [&] {
                                            p.server.Send(p.serverId, frame);
                                            p.server.Poll();
                                        }));
         },
         true, true, Kind::kDropped, "",
         std::tuple{engine::LogLevel::Warning, "[Transport] Cut connection ",
                    " without a close frame: its send queue is full"}},
        {"the client's own idle time-out",
         [](TransportPair& p) { p.client.limits.idleTimeoutSeconds = 0.4; },
         {},
         true,
         false,
         Kind::kEndedHere,
         "nothing arrived from it for 0.2 s after a keep-alive ping (idle time-out 0.4 s)",
         std::tuple{engine::LogLevel::Info, "[Transport] Connection ",
                    " ended without a close frame: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransportPair pair;
        // Rows may leave `limit` and `start` empty, so both are tested before the call.
        if (c.limit) c.limit(pair);
        ASSERT_TRUE(pair.server.Start(0));
        pair.client.Connect("127.0.0.1", pair.server.boundPort(), false);
        ASSERT_TRUE(pair.PollUntil([&] { return pair.serverId != 0 && pair.client.connected(); }));
        // Before anything ends the connection there is no ending to report; this shows that the
        // kind checked below was set by the row's action.
        EXPECT_EQ(pair.client.end().kind, Kind::kNone);
        if (c.start) c.start(pair);
        // Uses the free function rather than the pair's own PollUntil, so that the row can choose
        // which ends are polled.
        ASSERT_TRUE(zoo::PollUntil([&] { return pair.clientClosed; },
                                   [&] {
                                       if (c.serverReads) pair.server.Poll();
                                       if (c.clientReads) pair.client.Poll();
                                   }));
        EXPECT_EQ(pair.client.end().kind, c.kind);
        // A dropped socket's cause is the system's (end of file or a reset).
        if (c.kind == Kind::kDropped) {
            EXPECT_FALSE(pair.client.end().what.empty());
        } else {
            EXPECT_EQ(pair.client.end().what, c.what);
        }
        // Both ends are polled from here on, whatever the row chose. In the idle time-out row the
        // server only now gets the chance to notice that the client has gone.
        ASSERT_TRUE(pair.PollUntil([&] { return pair.serverClosed; }));
        const std::string id = std::to_string(pair.serverId);
        if (c.serverLine) {
            // The line is put together around the connection's number, which is not known when the
            // table is written.
            const auto& [level, before, after] = *c.serverLine;
            EXPECT_TRUE(pair.logs.ContainsSubstring(level, before + id + after));
        } else {
            // The server's owner says why it closed; its transport adds nothing.
            EXPECT_FALSE(pair.logs.ContainsSubstring(engine::LogLevel::Info, "nection " + id));
            // The search text starts in the middle of the word so that it matches both
            // "Connection" and "connection", whichever form a line uses.
            EXPECT_FALSE(pair.logs.ContainsSubstring(engine::LogLevel::Warning, "nection " + id));
        }
    }
}

TEST(ClosingHandshakeTransport, AFailedAttemptNamesItsStep) {
    TransportPair pair;
    ASSERT_TRUE(pair.server.Start(0));
    // Read while the server is running; Stop then leaves a port number that was valid but has no
    // listener.
    const uint16_t port = pair.server.boundPort();
    pair.server.Stop();  // nothing listens there now
    pair.client.Connect("127.0.0.1", port, false);
    ASSERT_TRUE(pair.PollUntil([&] { return pair.clientClosed; }));
    EXPECT_EQ(pair.client.end().kind, ConnectionEnd::Kind::kFailed);
    // A result of 0 from rfind means that the text starts with this prefix, the step that failed.
    // What follows is the system's own wording and is not compared.
    EXPECT_EQ(pair.client.end().what.rfind("connect: ", 0), 0u) << pair.client.end().what;
}

TEST(ClosingHandshakeTransport, AConnectionThatFailsItsHandshakeIsLogged) {
    TransportPair pair;
    ASSERT_TRUE(pair.server.Start(0));
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    // A plain blocking socket is enough: the system completes a TCP connection to a listening
    // port, so this returns without the server being polled.
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), pair.server.boundPort()});
    // Plain HTTP, no upgrade.
    boost::asio::write(socket,
                       boost::asio::buffer(std::string("GET / HTTP/1.1\r\nHost: x\r\n\r\n")));
    // The request is handled once polling begins. The other transport in the pair is polled too,
    // although it was never connected.
    ASSERT_TRUE(pair.PollUntil([&] {
        return pair.logs.ContainsSubstring(engine::LogLevel::Info,
                                           " failed its WebSocket handshake: ");
    }));
    // Still at its starting value: onConnected did not run, so a connection that fails its
    // handshake is logged but not announced.
    EXPECT_EQ(pair.serverId, 0);
}

}  // namespace
}  // namespace zoo::net
