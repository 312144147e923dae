/*
 * Runs a small token login between NetworkServer and NetworkClient and checks who is let in, what
 * an undecided connection may send, and how many may wait from one address. TokenAuthenticator
 * sits on both ends: the client half sends its token, the server half replies with a code and then
 * accepts or rejects, and the client half acts on that code. The first fixture uses loopback
 * WebSockets, the second the in-memory transport, where a client can choose its address. Tests
 * step the world to move traffic and the clock, so their checks follow a StepUntil or a fixed
 * number of steps.
 */
#include <gtest/gtest.h>

#include <any>

#include "net/internal_messages.h"
#include "net/memory_transport.h"
#include "net/network_authenticator.h"
#include "net_test_support.h"

namespace zoo::net {
namespace {

struct TokenRequest {
    static constexpr std::string_view kMessageName = "TestTokenRequest";
    std::string token;
    template <class S>
    void Serialize(S& s) {
        s.Value(token);
    }
};

struct TokenResponse {
    static constexpr std::string_view kMessageName = "TestTokenResponse";
    // Zero means accepted; the client handler treats every other value as a refusal.
    uint8_t code = 0;
    std::string message;
    template <class S>
    void Serialize(S& s) {
        s.Value(code);
        s.Value(message);
    }
};

/// Accepts the token "good" and attaches a user id; refuses anything else, telling the client
/// first. With an empty token the client sends nothing at all.
class TokenAuthenticator : public NetworkAuthenticator {
  public:
    std::string token;
    // Filled before the client accepts or rejects, so a test can still read the code on a
    // connection that was refused.
    std::vector<uint8_t> receivedCodes;

    void OnStartServer() override {
        // The token arrives while the connection is still unauthenticated, so this handler is
        // registered with a final `false` to let it through at that stage. The client's handler
        // for the response does the same.
        server()->RegisterHandler<TokenRequest>(
            [this](NetworkConnectionToClient& conn, const TokenRequest& request) {
                if (request.token == "good") {
                    // Must be set before ServerAccept: the fixture's onConnected casts it to
                    // std::string, and std::any_cast throws on an empty std::any.
                    conn.authenticationData = std::string("user-1");
                    conn.Send(TokenResponse{0, "Success"});
                    ServerAccept(conn);
                } else {
                    // Sent ahead of ServerReject so that the client learns the code before its
                    // connection closes.
                    conn.Send(TokenResponse{1, "Authentication Failed"});
                    ServerReject(conn);
                }
            },
            false);
    }
    void OnStartClient() override {
        client()->RegisterHandler<TokenResponse>(
            [this](const TokenResponse& response) {
                receivedCodes.push_back(response.code);
                if (response.code == 0) {
                    ClientAccept();
                } else {
                    ClientReject();
                }
            },
            false);
    }
    // Empty because the decision waits for the TokenRequest handler; until a token comes, the
    // connection stays unauthenticated.
    void OnServerAuthenticate(NetworkConnectionToClient&) override {}
    void OnClientAuthenticate() override {
        if (!token.empty()) client()->Send(TokenRequest{token});
    }
};

class Authentication : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* holder = engine::GameObject::Create("Auth");
        serverAuth = holder->AddComponent<TokenAuthenticator>();
        server.authenticator = serverAuth;
        // Runs for admitted connections, so `accepted` lists the user ids of those who got in and
        // stays empty when nobody does.
        server.onConnected = [this](NetworkConnectionToClient& conn) {
            accepted.push_back(std::any_cast<std::string>(conn.authenticationData));
        };
        // Port 0 lets the system choose a free port; clients read the real one from server.port().
        ASSERT_TRUE(server.Listen(std::make_unique<WebSocketServerTransport>("127.0.0.1"), 0));
    }

    // The callbacks hold a reference to their Peer, so it must stay at one address while its
    // client can still raise events.
    struct Peer {
        NetworkClient client;
        TokenAuthenticator* auth = nullptr;
        bool connected = false;
        bool disconnected = false;
    };

    // Sets the authenticator and callbacks before starting the connection, and returns without
    // stepping the world. The caller has to wait for the outcome.
    void Connect(Peer& peer, const std::string& token) {
        auto* holder = engine::GameObject::Create("ClientAuth");
        peer.auth = holder->AddComponent<TokenAuthenticator>();
        peer.auth->token = token;
        peer.client.authenticator = peer.auth;
        peer.client.onConnected = [&peer] { peer.connected = true; };
        peer.client.onDisconnected = [&peer] { peer.disconnected = true; };
        peer.client.Connect(std::make_unique<WebSocketClientTransport>(), "127.0.0.1",
                            server.port(), false);
    }

    // Members are destroyed in reverse order: the server goes before the engine it runs on, and
    // the log capture outlives both.
    engine::LogCapture logs;
    testing::SteppedEngine world;
    NetworkServer server;
    TokenAuthenticator* serverAuth = nullptr;
    std::vector<std::string> accepted;
};

TEST_F(Authentication, AcceptedConnectionCarriesItsDataAndRejectedOneHearsWhyThenCloses) {
    Peer good, bad;
    Connect(good, "good");
    Connect(bad, "wrong");
    ASSERT_TRUE(world.StepUntil([&] { return good.connected && bad.disconnected; }));
    EXPECT_EQ(accepted, std::vector<std::string>{"user-1"});
    EXPECT_EQ(bad.auth->receivedCodes, std::vector<uint8_t>{1});
    EXPECT_FALSE(bad.connected);
    // The client can see the close before the server has dropped its side, so the count needs a
    // wait of its own.
    ASSERT_TRUE(world.StepUntil([&] { return server.connections().size() == 1; }));
    EXPECT_TRUE(server.connections().begin()->second->isAuthenticated);
    EXPECT_FALSE(good.disconnected);
}

TEST_F(Authentication, UnauthenticatedConnectionGetsOnlyAllowedMessagesAndATimeLimit) {
    server.settings.authenticationTimeout = 5.0;
    Peer eager, silent;
    Connect(eager, "");
    Connect(silent, "");
    // The client's connection object is dereferenced right after this, so the wait covers it as
    // well as the server's count.
    ASSERT_TRUE(world.StepUntil(
        [&] { return server.connections().size() == 2 && eager.client.connection() != nullptr; }));
    // Ping is allowed before authentication; Ready is not and closes the connection.
    eager.client.connection()->Send(PingMessage{0});
    eager.client.connection()->Send(ReadyMessage{});
    ASSERT_TRUE(world.StepUntil([&] { return eager.disconnected; }));
    EXPECT_TRUE(logs.ContainsSubstring(engine::LogLevel::Warning,
                                       ": zoo.Ready received before authentication"));
    EXPECT_FALSE(silent.disconnected);

    // The silent one is closed once the handshake time is up, not before.
    for (int i = 0; i < 400; ++i) world.Step();
    // The 400 steps of 0.01 s add 4 s to the stepped clock, short of the 5 s limit. The 1000 steps
    // allowed next add up to 10 s, which carries it past.
    EXPECT_FALSE(silent.disconnected);
    ASSERT_TRUE(world.StepUntil([&] { return silent.disconnected; }, 1000));
    EXPECT_TRUE(logs.ContainsSubstring(engine::LogLevel::Warning, ": authentication timed out"));
    EXPECT_TRUE(accepted.empty());
}

/// Over the in-memory transport, whose clients say which address they come from.
class WaitingPerAddress : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* holder = engine::GameObject::Create("Auth");
        server.authenticator = holder->AddComponent<TokenAuthenticator>();
        server.settings.maxUnauthenticatedPerAddress = 2;
        ASSERT_TRUE(server.Listen(std::make_unique<MemoryServerTransport>(), 0));
    }

    struct Peer {
        NetworkClient client;
        TokenAuthenticator* auth = nullptr;
        bool admitted = false;
    };

    /// Connects from `address`; an empty token sends nothing, so the connection waits.
    Peer& Connect(const std::string& address, const std::string& token) {
        // Held through a unique_ptr so that the returned reference and the one captured by
        // onConnected stay valid when the vector grows.
        auto& peer = *peers.emplace_back(std::make_unique<Peer>());
        peer.auth = engine::GameObject::Create("ClientAuth")->AddComponent<TokenAuthenticator>();
        peer.auth->token = token;
        peer.client.authenticator = peer.auth;
        peer.client.onConnected = [&peer] { peer.admitted = true; };
        auto transport = std::make_unique<MemoryClientTransport>();
        // Set while the transport is still owned here; the next call moves it into the client.
        transport->remoteAddress = address;
        peer.client.Connect(std::move(transport), "memory", server.port(), false);
        // Ten steps let the login or the refusal play out before returning. They also move the
        // clock on by 0.1 s, which counts towards a short authentication time-out.
        for (int i = 0; i < 10; ++i) world.Step();
        return peer;
    }

    int Lines(engine::LogLevel level, const std::string& text) const {
        return logs.Count(level, text);
    }

    engine::LogCapture logs;
    testing::SteppedEngine world;
    NetworkServer server;
    // Declared last, so the clients are destroyed before the server and the engine.
    std::vector<std::unique_ptr<Peer>> peers;
};

TEST_F(WaitingPerAddress, OneAddressHoldsAtMostTheLimitWaitingWhileAdmittedOnesDoNotCount) {
    const std::string nat = "198.51.100.7";
    const std::string refusing = "[Server] Refusing connections from " + nat +
                                 ": 2 of its connections are waiting for authentication, the "
                                 "most one address may hold";
    Peer& first = Connect(nat, "");
    Connect(nat, "");
    // The third and fourth are turned away, told why; the log says it once.
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(Connect(nat, "").client.isActive());
    // One line from each refused client, while the server's own warning below appears once for
    // both.
    EXPECT_EQ(Lines(engine::LogLevel::Error,
                    "[Client] The server closed the connection: too many connections from this "
                    "address"),
              2);
    EXPECT_EQ(Lines(engine::LogLevel::Warning, refusing), 1);
    EXPECT_EQ(server.connections().size(), 2u);

    // Another address is not held back.
    EXPECT_TRUE(Connect("203.0.113.9", "good").admitted);

    // One of the waiting ones is admitted: the address may have another waiting, and those
    // admitted from it, however many, never count.
    first.client.Send(TokenRequest{"good"});
    for (int i = 0; i < 10; ++i) world.Step();
    ASSERT_TRUE(first.admitted);
    // The count of 2 is the third and fourth connections, refused while both places were taken.
    EXPECT_TRUE(logs.Contains(
        engine::LogLevel::Info,
        "[Server] Taking connections from " + nat + " again; refused 2 while it held the most"));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Connect(nat, "good").admitted);
    // The second connection from the start is still waiting, so this one takes the second place
    // and the next is refused. The three admitted just before left no place occupied.
    Connect(nat, "");
    EXPECT_FALSE(Connect(nat, "").client.isActive());
    // A new burst, a new line.
    EXPECT_EQ(Lines(engine::LogLevel::Warning, refusing), 2);
}

TEST_F(WaitingPerAddress, ZeroSetsNoLimit) {
    // Zero turns the limit off rather than refusing everyone, so all five may wait together.
    server.settings.maxUnauthenticatedPerAddress = 0;
    for (int i = 0; i < 5; ++i) Connect("198.51.100.7", "");
    EXPECT_EQ(server.connections().size(), 5u);
}

TEST_F(WaitingPerAddress, ConnectionsThatLeaveOrTimeOutFreeTheirPlace) {
    server.settings.authenticationTimeout = 1.0;
    Peer& leaving = Connect("198.51.100.7", "");
    Connect("198.51.100.7", "");
    leaving.client.Disconnect();
    for (int i = 0; i < 10; ++i) world.Step();
    // The steps so far add up to about 0.4 s, so the other connection has not reached its 1 s
    // limit. The free place comes from the disconnect alone.
    EXPECT_TRUE(Connect("198.51.100.7", "").client.isActive());
    for (int i = 0; i < 120; ++i) world.Step();  // both time out
    // The 120 steps make 1.2 s, past the limit even for the connection that joined last.
    EXPECT_TRUE(server.connections().empty());
    EXPECT_TRUE(Connect("198.51.100.7", "good").admitted);
}

TEST(AddressGroup, IPv4CountsByAddressAndIPv6ByItsSlash64) {
    // An IPv6 address is reduced to its first four 16-bit groups, so the second and third rows
    // share one group although their last halves differ. Text that does not parse as an address is
    // its own group.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"203.0.113.9", "203.0.113.9"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::ffff", "2001:db8:1:2::/64"},
        {"::1", "::/64"},
        {"not an address", "not an address"},
    };
    for (const auto& [address, group] : cases) EXPECT_EQ(AddressGroup(address), group) << address;
}

}  // namespace
}  // namespace zoo::net
