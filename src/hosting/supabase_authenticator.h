#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/routine.h"
#include "engine/task.h"
#include "net/network_authenticator.h"
#include "platform/http_client.h"

namespace zoo::net {
class NetworkConnectionToClient;
}

namespace zoo::hosting {

/// The connection authenticator of both roles. A client sends its backend access token once;
/// the server checks it at the backend's user endpoint, asks the room store which room holds
/// that user and answers with code 0 or 1. In local test mode a "local_" token stands in for
/// the backend check and every player goes into the fixed local room.
class SupabaseAuthenticator : public net::NetworkAuthenticator {
  public:
    struct AuthRequestMessage {
        static constexpr std::string_view kMessageName = "SupabaseAuthenticator.AuthRequestMessage";
        std::string accessToken;
        template <class S>
        void Serialize(S& s) {
            s.Value(accessToken);
        }
    };

    struct AuthResponseMessage {
        static constexpr std::string_view kMessageName =
            "SupabaseAuthenticator.AuthResponseMessage";
        uint8_t code = 0;
        std::string message;
        template <class S>
        void Serialize(S& s) {
            s.Value(code);
            s.Value(message);
        }
    };

    /// What an accepted connection carries.
    struct AuthData {
        std::string matchId;
        std::string userId;
    };

    static constexpr const char* kLocalRoomId = "00000000-0000-0000-0000-000000000001";
    /// Tokens longer than this, or with characters outside printable ASCII, fail unchecked.
    static constexpr size_t kMaxTokenLength = 16 * 1024;
    static constexpr double kUserRequestTimeoutSeconds = 10.0;
    /// How long a connection may take from opening to its answer: longer than the slowest
    /// honest check (the user endpoint's 10 s, then one room-store call of up to 30 s), so only
    /// a check that is retrying through a backend outage is cut. One address can hold only a
    /// few connections this long (`NetworkServerSettings::maxUnauthenticatedPerAddress`).
    static constexpr double kAuthenticationTimeoutSeconds =
        kUserRequestTimeoutSeconds + platform::kDefaultTimeoutSeconds + 5.0;

    std::string authenticationFailedMessage = "Authentication Failed";

    /// The token a client sends from `localPlayerId` in local test mode.
    static std::string LocalToken(const std::string& localPlayerId);

    void OnStartServer() override;
    void OnStopServer() override;
    void OnStartClient() override;
    void OnStopClient() override;
    void OnServerAuthenticate(net::NetworkConnectionToClient& conn) override;
    void OnClientAuthenticate() override;

    void OnAuthRequestMessage(net::NetworkConnectionToClient& conn, const AuthRequestMessage& msg);
    void OnAuthResponseMessage(const AuthResponseMessage& msg);

    /// (matchId, userId); both empty mean the check failed.
    engine::Task<std::pair<std::string, std::string>> VerifyTokenExtended(std::string token);
    /// Frees the user's slot in a room that this server does not hold.
    engine::Task<void> ClearDatabaseSlotDirectly(std::string matchId, std::string userId);
    /// Rejects (and so closes) the connection after `waitTime` seconds of game time.
    engine::Routine DelayedDisconnect(int connectionId, float waitTime);

  private:
    engine::Task<void> AnswerRequest(int connectionId, std::string token);
};

}  // namespace zoo::hosting
