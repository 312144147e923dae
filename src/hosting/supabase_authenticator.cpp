/*
 * Ties a connection to a user and a room before accepting it. The client sends one token; the
 * server marks the connection, checks the token in a detached task and finds the connection again
 * by its id when the check ends. In local test mode a local token gives the result directly;
 * otherwise the user id comes from the backend and the room id from the room store. An empty room
 * id means refusal: the answer goes out first and the disconnect follows later. If the client left
 * during the check, its slot is freed in the room held here or directly in the store.
 */
#include "hosting/supabase_authenticator.h"

#include <exception>
#include <stdexcept>

#include "backend/supabase.h"
#include "backend/supabase_auth.h"
#include "engine/guid.h"
#include "engine/log.h"
#include "hosting/room_store_protocol.h"
#include "hosting/zoovanta_network_manager.h"
#include "match/match_manager.h"
#include "match/room_store.h"
#include "net/network_client.h"
#include "net/network_server.h"
#include "platform/http_await.h"
#include "platform/json_util.h"

namespace zoo::hosting {

namespace {

using engine::Log;

/// Marks a connection whose request is being checked, so a second request is ignored.
struct CheckInProgress {};

/// Log wording for a token: never a character of it.
std::string TokenPresence(const std::string& token) {
    return token.empty() ? "EMPTY" : "[present]";
}

// The token is later placed in an Authorization header, where a carriage return or line feed would
// end the line early; the range 0x20 to 0x7E excludes both. A token of exactly 16384 characters
// passes and one of 16385 fails. An empty token passes too, so VerifyTokenExtended tests for that
// first.
bool IsAcceptableToken(const std::string& token) {
    if (token.size() > SupabaseAuthenticator::kMaxTokenLength) return false;
    for (unsigned char c : token) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// Room ids travel as text, but the map of active matches is keyed by Guid. Empty or malformed text
// gives no value, and the caller then skips the slot clean-up.
std::optional<engine::Guid> RoomGuid(const std::string& matchId) {
    if (matchId.empty()) return std::nullopt;
    return engine::Guid::TryParse(matchId);
}

}  // namespace

std::string SupabaseAuthenticator::LocalToken(const std::string& localPlayerId) {
    const std::string id = localPlayerId.empty() ? "local_p1" : localPlayerId;
    // The rfind call at position 0 is a prefix test: "anna" becomes "local_anna", "local_anna"
    // stays as it is, and an empty id has already become "local_p1". VerifyTokenExtended needs
    // this prefix to take its local path.
    return id.rfind("local_", 0) == 0 ? id : "local_" + id;
}

void SupabaseAuthenticator::OnStartServer() {
    server()->RegisterHandler<AuthRequestMessage>(
        [this](net::NetworkConnectionToClient& conn, const AuthRequestMessage& msg) {
            OnAuthRequestMessage(conn, msg);
        },
        false);
}

void SupabaseAuthenticator::OnStopServer() {
    if (server() != nullptr) server()->UnregisterHandler<AuthRequestMessage>();
}

void SupabaseAuthenticator::OnStartClient() {
    client()->RegisterHandler<AuthResponseMessage>(
        [this](const AuthResponseMessage& msg) { OnAuthResponseMessage(msg); }, false);
}

void SupabaseAuthenticator::OnStopClient() {
    if (client() != nullptr) client()->UnregisterHandler<AuthResponseMessage>();
}

void SupabaseAuthenticator::OnServerAuthenticate(net::NetworkConnectionToClient&) {
    // The client speaks first.
}

void SupabaseAuthenticator::OnClientAuthenticate() {
    auto* manager = dynamic_cast<ZoovantaNetworkManager*>(net::NetworkManager::singleton);
    std::string token;
    // A loopback address selects the local token even when local test mode is off on the client.
    // The server decides by its own mode: outside local test mode it checks such a token at the
    // backend like any other.
    if (manager != nullptr && (manager->localTestMode ||
                               manager->networkAddress == ZoovantaNetworkManager::kLoopbackHost ||
                               manager->networkAddress == "127.0.0.1")) {
        token = LocalToken(manager->localPlayerId);
    } else if (auto* root = backend::Supabase::Instance()) {
        token = root->Auth().GetAccessToken();
    }
    Log::Info("[Client] Authenticating to Server with token: " + TokenPresence(token));
    // The request goes out even if no branch supplied a token. The server answers an empty one
    // with code 1, so the client ends in the ordinary refusal path.
    client()->Send(AuthRequestMessage{token});
}

void SupabaseAuthenticator::OnAuthResponseMessage(const AuthResponseMessage& msg) {
    // Zero is the only success code; any other value rejects.
    if (msg.code == 0) {
        Log::Info("Authentication Success: " + msg.message);
        ClientAccept();
    } else {
        Log::Error("Authentication Failed: " + msg.message);
        ClientReject();
    }
}

void SupabaseAuthenticator::OnAuthRequestMessage(net::NetworkConnectionToClient& conn,
                                                 const AuthRequestMessage& msg) {
    // authenticationData holds a value from the first request onward: the marker during the check,
    // AuthData after acceptance. A refused connection keeps the marker until it is closed, so it
    // cannot try again with another token.
    if (conn.isAuthenticated || conn.authenticationData.has_value()) {
        // One check per connection: a second request could point an accepted connection at
        // another room.
        Log::Warning("[Server] Ignoring another AuthRequestMessage from connection " +
                     std::to_string(conn.connectionId));
        return;
    }
    // Must be set before the check starts, because other messages can be handled while that task
    // is suspended.
    conn.authenticationData = CheckInProgress{};
    Log::Info("[Server] Received AuthRequestMessage from client. Access Token: " +
              TokenPresence(msg.accessToken));
    // The task gets the connection's id and not a reference, since the connection may be gone when
    // it resumes.
    AnswerRequest(conn.connectionId, msg.accessToken).Forget("[Server] Authentication");
}

engine::Task<void> SupabaseAuthenticator::AnswerRequest(int connectionId, std::string token) {
    std::pair<std::string, std::string> result;
    try {
        auto verifying = VerifyTokenExtended(std::move(token));
        result = co_await verifying;
    } catch (const std::exception& error) {
        Log::Error(std::string("[SupabaseAuthenticator] Token verification failed: ") +
                   error.what());
        // An exception ends as the same empty pair that a failed check returns, so the client
        // still gets an answer.
        result = {};
    }
    const auto& [matchId, userId] = result;
    // Fetched only after the wait: the server may have stopped or the client may have left
    // meanwhile, and both count as a disconnect.
    net::NetworkServer* srv = server();
    net::NetworkConnectionToClient* conn =
        srv != nullptr ? srv->FindConnection(connectionId) : nullptr;
    if (conn == nullptr) {
        Log::Warning("[Server] Connection " + std::to_string(connectionId) +
                     " disconnected during token verification. Cleaning up.");
        // A failed check leaves the room id empty, so there is no slot to free.
        if (RoomGuid(matchId)) {
            auto& rooms = match::MatchManager::ActiveMatches();
            auto it = rooms.find(*RoomGuid(matchId));
            // A room held by this process is told to remove the player itself; the store is edited
            // directly only when no such room is found.
            if (it != rooms.end() && it->second) {
                Log::Info("[Server] Found match " + matchId +
                          " for disconnected client. Removing player slot.");
                it->second->RemovePlayer();
            } else {
                Log::Warning("[Server] Match " + matchId +
                             " not found in active matches to clean up. Clearing database slot "
                             "directly.");
                ClearDatabaseSlotDirectly(matchId, userId).Forget("[SupabaseAuthenticator]");
            }
        }
        co_return;
    }
    // Only the room id decides, so an empty gameID from the store is refused here as well.
    if (matchId.empty()) {
        conn->Send(AuthResponseMessage{1, authenticationFailedMessage});
        // The wait gives the refusal time to reach the client before the connection closes.
        StartCoroutine(DelayedDisconnect(connectionId, 1.0f));
        co_return;
    }
    // Replaces the marker before ServerAccept, so whatever runs on acceptance can already read the
    // room and user.
    conn->authenticationData = AuthData{matchId, userId};
    conn->Send(AuthResponseMessage{0, "Success"});
    ServerAccept(*conn);
}

engine::Routine SupabaseAuthenticator::DelayedDisconnect(int connectionId, float waitTime) {
    co_await engine::WaitForSeconds(waitTime);
    net::NetworkServer* srv = server();
    if (srv == nullptr) co_return;
    // The client may have left during the wait, so the connection is looked up again.
    if (auto* conn = srv->FindConnection(connectionId)) ServerReject(*conn);
}

// Expected failures are logged here and return an empty pair; a missing backend instance or a
// malformed reply throws, and AnswerRequest turns that into the same refusal.
engine::Task<std::pair<std::string, std::string>> SupabaseAuthenticator::VerifyTokenExtended(
    std::string token) {
    using Result = std::pair<std::string, std::string>;
    if (token.empty()) co_return Result{};
    if (!IsAcceptableToken(token)) {
        Log::Error(
            "[SupabaseAuthenticator] Token verification failed: the token is not printable "
            "ASCII or is longer than 16 KiB");
        co_return Result{};
    }
    // Both conditions are needed: in local test mode a token without the prefix still goes to the
    // backend. On this path the whole token, prefix included, serves as the user id.
    if (ZoovantaNetworkManager::IsLocalTestMode() && token.rfind("local_", 0) == 0) {
        co_await engine::NextFrame{};
        Log::Info("[SupabaseAuthenticator] Local Test Auth success for user " + token +
                  " in match " + kLocalRoomId);
        co_return Result{kLocalRoomId, token};
    }
    backend::Supabase* root = backend::Supabase::Instance();
    if (root == nullptr) throw std::runtime_error("No Supabase instance available");
    platform::HttpRequest request(platform::HttpMethod::Get, root->supabaseUrl + "/auth/v1/user");
    request.SetHeader("Content-Type", "application/json");
    request.SetHeader("apikey", root->supabaseAnonKey);
    request.SetHeader("Authorization", "Bearer " + token);
    // This limit is also a term of kAuthenticationTimeoutSeconds, so raising the constant
    // lengthens the time a connection may stay unanswered.
    request.timeoutSeconds = kUserRequestTimeoutSeconds;
    auto sending = platform::SendAndAwait(std::move(request));
    std::shared_ptr<platform::HttpOperation> reply = co_await sending;
    if (!reply->Succeeded()) {
        // A reply may echo the request, whose header holds the token: only its summary.
        Log::Error("[SupabaseAuthenticator] Token verification failed: " +
                   platform::FailureForLog(*reply));
        co_return Result{};
    }
    auto user = platform::ParseJson(reply->Text());
    if (!user || !user->is_object()) {
        throw std::runtime_error("the user reply is not a JSON object");
    }
    // The room lookup uses the id from the backend's reply, so the client has no say in which user
    // it is taken for.
    const std::string userId = platform::ReadText(*user, "id");
    if (userId.empty()) {
        Log::Error("[SupabaseAuthenticator] Token verification failed: the user reply has no id");
        co_return Result{};
    }
    Log::Info("[SupabaseAuthenticator] Verifying player match in Redis for userId: " + userId);
    auto verifying = match::RoomStore::Send(VerifyPlayerMatchBody(userId));
    backend::SupabaseResponse<> verify = co_await verifying;
    if (!verify.Success() || verify.Result.empty()) {
        Log::Error("[SupabaseAuthenticator] No active Redis match found for user " + userId +
                   ". Error: " + verify.ErrorForLog());
        co_return Result{};
    }
    auto map = platform::ReadTextMap(verify.Result);
    if (!map) throw std::runtime_error("the room store's reply is not a text map");
    auto gameId = map->find("gameID");
    // A readable reply without this key means that the user is in no room, which is a refusal and
    // not an exception.
    if (gameId == map->end()) {
        Log::Error("[SupabaseAuthenticator] User authenticated but not found in any match: " +
                   userId);
        co_return Result{};
    }
    Log::Info("[SupabaseAuthenticator] Auth success for user " + userId + " in match " +
              gameId->second);
    co_return Result{gameId->second, userId};
}

// Reads the row, empties the slots that hold this user and writes both slots back, so the other
// player keeps theirs: with slots "a" and "b" and user "b", the store receives "a" and an empty
// second slot. The strings are taken by value because the task is started without being awaited
// and can outlive the caller's copies.
engine::Task<void> SupabaseAuthenticator::ClearDatabaseSlotDirectly(std::string matchId,
                                                                    std::string userId) {
    try {
        auto asking = match::RoomStore::Send(match::RoomStore::GetRoomStatusBody(matchId));
        backend::SupabaseResponse<> status = co_await asking;
        // Without a readable row the other player's slot is unknown, so nothing is written.
        if (!status.Success() || status.Result.empty()) co_return;
        auto row = match::MatchManager::ServerRowData::Parse(status.Result);
        if (!row) co_return;
        std::optional<std::string> player1 = row->PLAYER1;
        std::optional<std::string> player2 = row->PLAYER2;
        // An empty optional never equals a string, so a free slot simply stays free.
        if (player1 == userId) player1.reset();
        if (player2 == userId) player2.reset();
        auto updating = match::RoomStore::Send(
            match::RoomStore::UpdateRoomSlotsBody(matchId, player1, player2));
        backend::SupabaseResponse<> update = co_await updating;
        if (update.Success()) {
            Log::Info("[SupabaseAuthenticator] Directly cleared slot for user " + userId +
                      " in match " + matchId + " via Redis");
        } else {
            Log::Error("[SupabaseAuthenticator] Failed to directly clear Redis slot: " +
                       update.ErrorForLog());
        }
    } catch (const std::exception& error) {
        Log::Error(std::string("[SupabaseAuthenticator] Failed to directly clear Redis slot: ") +
                   error.what());
    }
}

}  // namespace zoo::hosting
