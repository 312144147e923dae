/*
 * Runs a token login between a server and clients over local WebSockets. The client sends its
 * token, the server answers with a code and then accepts or rejects the connection, and the client
 * accepts or rejects itself by that code. The fixture collects the user ids of accepted
 * connections, while each Peer records what its client saw. The exchange advances as the test
 * steps the world, so the tests wait with StepUntil before they compare results.
 */
#include <gtest/gtest.h>

#include <any>

#include "net/internal_messages.h"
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
    uint8_t code = 0;
    std::string message;
    template <class S>
    void Serialize(S& s) {
        // The order of these calls is the field order for writing and reading alike, so both ends
        // must share it.
        s.Value(code);
        s.Value(message);
    }
};

/// Accepts the token "good" and attaches a user id; refuses anything else, telling the client
/// first. With an empty token the client sends nothing at all.
class TokenAuthenticator : public NetworkAuthenticator {
  public:
    std::string token;
    std::vector<uint8_t> receivedCodes;

    void OnStartServer() override {
        // The final false lets the request be handled while the connection is still
        // unauthenticated. Without it the login message would itself be refused.
        server()->RegisterHandler<TokenRequest>(
            [this](NetworkConnectionToClient& conn, const TokenRequest& request) {
                if (request.token == "good") {
                    // Must be set before ServerAccept, because the fixture's onConnected reads it
                    // with any_cast, which throws if no string is there.
                    conn.authenticationData = std::string("user-1");
                    conn.Send(TokenResponse{0, "Success"});
                    ServerAccept(conn);
                } else {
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
    // The server takes no step of its own: the connection stays pending until a TokenRequest
    // arrives or the time limit ends it.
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
        server.onConnected = [this](NetworkConnectionToClient& conn) {
            accepted.push_back(std::any_cast<std::string>(conn.authenticationData));
        };
        // Port 0 lets the system pick a free port, which the clients then read from server.port().
        ASSERT_TRUE(server.Listen(std::make_unique<WebSocketServerTransport>("127.0.0.1"), 0));
    }

    struct Peer {
        NetworkClient client;
        TokenAuthenticator* auth = nullptr;
        bool connected = false;
        bool disconnected = false;
    };

    void Connect(Peer& peer, const std::string& token) {
        auto* holder = engine::GameObject::Create("ClientAuth");
        peer.auth = holder->AddComponent<TokenAuthenticator>();
        peer.auth->token = token;
        peer.client.authenticator = peer.auth;
        // The callbacks refer to peer itself, so it must stay in place as long as its client can
        // call them.
        peer.client.onConnected = [&peer] { peer.connected = true; };
        peer.client.onDisconnected = [&peer] { peer.disconnected = true; };
        peer.client.Connect(std::make_unique<WebSocketClientTransport>(), "127.0.0.1",
                            server.port(), false);
    }

    engine::LogCapture logs;
    testing::SteppedEngine world;
    // Members are destroyed in reverse order, so the server goes before the stepped engine and the
    // log capture.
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
    // The client can learn of the close before the server has dropped the connection, so this
    // needs a wait of its own.
    ASSERT_TRUE(world.StepUntil([&] { return server.connections().size() == 1; }));
    EXPECT_TRUE(server.connections().begin()->second->isAuthenticated);
    EXPECT_FALSE(good.disconnected);
}

TEST_F(Authentication, UnauthenticatedConnectionGetsOnlyAllowedMessagesAndATimeLimit) {
    server.settings.authenticationTimeout = 5.0;
    Peer eager, silent;
    Connect(eager, "");
    Connect(silent, "");
    // Waits for the connection object rather than for onConnected, which does not come without a
    // login. The null check matters because connection() is dereferenced right below.
    ASSERT_TRUE(world.StepUntil(
        [&] { return server.connections().size() == 2 && eager.client.connection() != nullptr; }));
    // Ping is allowed before authentication; Ready is not and closes the connection.
    eager.client.connection()->Send(PingMessage{0});
    eager.client.connection()->Send(ReadyMessage{});
    ASSERT_TRUE(world.StepUntil([&] { return eager.disconnected; }));
    // The error names zoo.Ready and not the Ping sent ahead of it, so the Ping was let through.
    EXPECT_TRUE(logs.ContainsSubstring(engine::LogLevel::Error,
                                       "zoo.Ready received before authentication"));
    EXPECT_FALSE(silent.disconnected);

    // The silent one is closed once the handshake time is up, not before.
    for (int i = 0; i < 400; ++i) world.Step();
    EXPECT_FALSE(silent.disconnected);
    ASSERT_TRUE(world.StepUntil([&] { return silent.disconnected; }, 1000));
    EXPECT_TRUE(logs.ContainsSubstring(engine::LogLevel::Error, "authentication timed out"));
    // Neither peer logged in, so onConnected must not have run for them.
    EXPECT_TRUE(accepted.empty());
}

}  // namespace
}  // namespace zoo::net
