#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace zoo::standin {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// One request exactly as it reached the stand-in.
struct RecordedRequest {
    std::string method;
    std::string target;  // raw request target: path plus "?" and raw query
    std::string path;    // raw path, not decoded
    std::string rawQuery;
    std::vector<std::pair<std::string, std::string>> queryItems;  // split at "&", decoded
    HeaderList headers;                                           // in arrival order
    std::string body;

    /// First header of that name (case-insensitive), or nothing.
    std::optional<std::string> Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const { return Header(name).has_value(); }
    /// The body read as JSON; a discarded value when it is not JSON.
    nlohmann::ordered_json Json() const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    HeaderList headers;
    /// Sent in chunks without a length, so a client learns the size only while reading.
    bool chunked = false;
    /// The status line's text; empty: the standard one.
    std::string reason;

    static Reply Json(int status, const nlohmann::ordered_json& value);
    static Reply Text(int status, std::string body, std::string contentType = "text/plain");
    static Reply Empty(int status);
};

/// What a scripted fault does with a matching request (after `delayMs`).
struct Fault {
    enum class Kind {
        Pass,       // handle normally (useful with a delay)
        Respond,    // answer `reply`
        Drop,       // close the connection without a status line
        Truncate,   // send the status and headers, then close before the promised body
        Stall,      // never answer; the connection stays open until the stand-in stops
        StallBody,  // send the status, headers and part of the body, then nothing more
        LoseReply,  // handle the request (a write is done), then close without a status line
        Echo,       // answer `reply.status` with the request itself, as a misconfigured proxy
                    // might: in the status line's text and in the body
    };
    Kind kind = Kind::Respond;
    Reply reply;
    int delayMs = 0;

    static Fault Status(int status, std::string body = "",
                        std::string contentType = "application/json");
    static Fault JsonReply(int status, const nlohmann::ordered_json& value);
    static Fault DropConnection();
    static Fault Truncated();
    static Fault Stalled();
    static Fault StalledBody();
    static Fault LostReply();
    static Fault Delayed(int milliseconds);
    /// The body is the request as it came (method, target, headers, body), as plain text or,
    /// with `asJson`, as {"error":"echo","request":...}; the status line's text is its
    /// "Authorization" header.
    static Fault Echo(int status, bool asJson = false);
};

/// Which requests a fault applies to. Empty fields match anything; a path ending in "*" matches
/// by prefix; `bodyContains` picks e.g. one "server-match" action.
struct Route {
    Route(std::string method = "", std::string path = "", std::string bodyContains = "")
        : method(std::move(method)), path(std::move(path)), bodyContains(std::move(bodyContains)) {}
    std::string method;
    std::string path;
    std::string bodyContains;
};

class RealtimeEndpoint;

struct StandInOptions {
    std::string anonKey = "sb_publishable_standin_anon";
    std::string serviceKey = "sb_secret_standin_service";
    /// When set, "apikey" must be the anon or the service key and a bearer must be one of the
    /// keys or an issued token; otherwise 401.
    bool enforceKeys = false;
    /// 0 lets the OS pick.
    unsigned short port = 0;
    /// As the hosted functions gateway does by default: a function call whose bearer is not a
    /// JWT (three dot-separated base64url parts) gets 401 {"code":401,"message":"Invalid JWT"},
    /// except for the functions named in `functionsWithoutJwtCheck` (deployed with
    /// "--no-verify-jwt"). Only the form is checked: the stand-in signs nothing.
    bool verifyFunctionJwt = false;
    std::vector<std::string> functionsWithoutJwtCheck;
    /// "join-queue": a caller left alone this many seconds as PLAYER1 gets `fallbackBot` as
    /// PLAYER2, so the room's poll seats a bot. Negative: never.
    double botAfterSeconds = -1;
    std::string fallbackBot = "bot_sheepCapybara";
    /// The trophy count a new player's profile row starts with.
    int newProfileTrophies = 0;
    /// A new player's row gets a picture id from 0 to this count - 1: the pictures the client
    /// authors (assets/profile_pictures.json).
    int profilePictureCount = 11;
};

struct IssuedSession {
    std::string userId;
    std::string email;
    std::string accessToken;
    std::string refreshToken;
};

/// How a successful sign-up answers.
enum class SignUpReplyForm { TopLevel, NestedSession, NoTokens };

/// A loopback stand-in for the hosted backend: auth, REST tables, edge functions (with a room
/// store behind "server-match"), storage and a generated-names resource. It serves on its own
/// thread; every accessor below locks the shared state, so tests may call them at any time.
class StandIn {
  public:
    explicit StandIn(StandInOptions options = {});
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    /// "http://127.0.0.1:PORT", no trailing "/".
    std::string BaseUrl() const;
    unsigned short Port() const;
    const StandInOptions& Options() const;

    // Recorded requests.
    std::vector<RecordedRequest> Requests() const;
    /// Requests whose path equals `path` (or starts with it when it ends in "*").
    std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
    size_t RequestCount() const;
    void ClearRequests();

    // Faults.
    /// `times` < 0: for ever; otherwise the fault applies to the next `times` matching requests.
    void AddFault(Route route, Fault fault, int times = -1);
    void ClearFaults();
    /// While set, every new connection is closed before anything is read (nothing recorded).
    void SetRefusing(bool refusing);

    // Auth.
    /// Creates (or replaces) a user and issues a session for it.
    IssuedSession CreateUser(
        const std::string& email, const std::string& password,
        const nlohmann::ordered_json& metadata = nlohmann::ordered_json::object());
    /// A new session for an existing user id; empty tokens when the id is unknown.
    IssuedSession IssueSession(const std::string& userId);
    void RevokeToken(const std::string& accessToken);
    std::optional<std::string> UserIdForToken(const std::string& accessToken) const;
    std::optional<nlohmann::ordered_json> UserByEmail(const std::string& email) const;
    void SetSignUpReplyForm(SignUpReplyForm form);
    /// The code that "verify" accepts for that e-mail after an "otp" request.
    std::optional<std::string> OtpFor(const std::string& email) const;

    // Tables ("profiles", "matches", "emotes").
    nlohmann::ordered_json Rows(const std::string& table) const;
    void SetRows(const std::string& table, const nlohmann::ordered_json& rows);
    void SetRpc(const std::string& functionName, Reply reply);

    // Edge functions.
    /// Replaces the built-in behaviour of a function (or defines a new one).
    void SetFunctionReply(const std::string& name, Reply reply);
    /// Room-store rows keyed by gameID: {IP_ADDRESS, STATE, PLAYER1, PLAYER2}.
    nlohmann::ordered_json Rooms() const;
    void SetRoom(const std::string& gameId, const nlohmann::ordered_json& row);
    /// When set, "join-queue" seats this id (e.g. "bot_cowChic") as PLAYER2 beside a new PLAYER1.
    void SetJoinQueueBot(const std::string& botId);

    // Storage.
    std::optional<std::string> Object(const std::string& bucket, const std::string& path) const;
    void PutObject(const std::string& bucket, const std::string& path, std::string bytes,
                   std::string contentType = "application/octet-stream");
    bool HasBucket(const std::string& bucket) const;
    void SetVersionData(const nlohmann::ordered_json& versionConfig);

    // Realtime websocket ("/realtime/v1/websocket").
    RealtimeEndpoint& Realtime();

    // Generated names for bots ("/api/").
    void SetGeneratedNames(std::vector<std::string> names);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

/// Percent-decoding of query items ("+" is a space).
std::string DecodeQueryComponent(const std::string& text);

}  // namespace zoo::standin
