#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/component.h"
#include "engine/task.h"
#include "platform/credential_store.h"
#include "platform/http_client.h"
#include "platform/json_util.h"
#include "platform/preferences.h"

namespace zoo::backend {

class SupabaseAuth;
class SupabaseDatabase;
class SupabaseFunctions;
class SupabaseRealtime;
class SupabaseStorage;

/// What the retrying sender shows after a lost connection.
struct ConnectionFailedPopup {
    std::string id;            // "connection_failed_" + a new GUID
    std::string templateName;  // "connection_failed"
    std::string content;       // popup markup with the two submit buttons
};

/// The client's answer to a lost connection: a popup with "Retry" and "Return to title screen".
/// The client registers one while its popup queue exists; without one (the dedicated server,
/// tests) the sender waits 2000 ms and retries on its own.
class IConnectionFailedPrompt {
  public:
    virtual ~IConnectionFailedPrompt() = default;
    /// Shows the popup at once, replacing an open one. `onSubmit` gets the submitted map (its
    /// "submit_mode" entry is "retry" or "return_to_title").
    virtual void ShowConnectionFailed(const ConnectionFailedPopup& popup,
                                      std::function<void(const platform::TextMap&)> onSubmit) = 0;
    /// The player chose to give up: the main menu goes to its logged-out title state.
    virtual void ReturnToTitle() = 0;
};

/// Which header rule a backend request follows.
enum class RequestKind {
    Auth,                // auth requests
    AuthWithPublicKey,   // the session refresh
    DatabaseOrFunction,  // REST and edge-function requests
    StorageBucket,       // bucket administration
    StorageObject,       // object operations
};

/// The persistent root of the backend client: the authored connection settings, the lazily made
/// sub-clients, the header rules every request shares and the retrying sender.
class Supabase : public engine::Component {
  public:
    Supabase();
    ~Supabase() override;

    // Authored settings.
    std::string supabaseUrl;
    std::string supabaseAnonKey;
    std::string localFunctionsUrl = "http://127.0.0.1:54321/functions/v1/";
    bool useLocalFunctions = false;
    std::string guestEmailDomain;
    /// The vendor's key prefixes: every newer key form begins with the short one, secret keys
    /// with the longer one.
    std::string shortKeyPrefix = "sb_";
    std::string secretKeyPrefix = "sb_secret";
    /// Limits of every backend request: reaching the server, the whole request, and the reply
    /// body (a longer one fails the request). A time-out counts as a lost connection.
    double connectTimeoutSeconds = platform::kDefaultConnectTimeoutSeconds;
    double requestTimeoutSeconds = platform::kDefaultTimeoutSeconds;
    size_t maxReplyBytes = platform::kDefaultMaxReplyBytes;

    /// The kept root, found among the loaded objects (inactive ones included) when none is kept
    /// yet; nothing when no root exists.
    static Supabase* Instance();

    SupabaseAuth& Auth();
    SupabaseStorage& Storage();
    SupabaseFunctions& Functions();
    SupabaseRealtime& Realtime();
    /// A fresh query builder on the table; nothing is sent until one of its sending operations.
    SupabaseDatabase From(const std::string& tableName);
    /// The reply body of a database function call, or nothing on failure.
    engine::Task<std::optional<std::string>> Rpc(const std::string& functionName,
                                                 std::optional<platform::Json> parameters = {});

    /// Sends the request that `requestCreator` builds and, only after a connection failure (a
    /// time-out included), asks the registered prompt (or, without one, logs the failure and
    /// waits 2000 ms) and sends a newly built request. Ends with the last request sent; any
    /// reply status ends it at once. Without a prompt the log line of a request kind (method
    /// and URL) comes at once, then at most once a minute with the count of failures since.
    static engine::Task<std::shared_ptr<platform::HttpOperation>> SendRequestWithRetry(
        std::function<platform::HttpRequest()> requestCreator);

    static void SetConnectionFailedPrompt(IConnectionFailedPrompt* prompt);
    static IConnectionFailedPrompt* ConnectionFailedPrompt();

    /// Called for the kept root's object when it is established; the hosting layer adds its
    /// heartbeat component here when the object has none.
    static void SetRootObjectHook(std::function<void(engine::GameObject&)> hook);

    /// "apikey" and "Authorization" values of a request of that kind, with the access token of
    /// this moment.
    std::pair<std::string, std::string> KeyHeaders(RequestKind kind) const;
    /// Sets "apikey" and then "Authorization" on the request.
    void ApplyKeyHeaders(platform::HttpRequest& request, RequestKind kind) const;
    /// Gives the request this root's time-outs and reply size limit.
    void ApplyRequestLimits(platform::HttpRequest& request) const;

    /// Stored preferences of the session (the process-wide file unless replaced).
    platform::Preferences& Preferences();
    /// Secrets of the session: the secure store where one runs, else the preferences.
    platform::CredentialStore& Credentials();
    /// Replaces where the session is stored (tests, tools). `secure` may be empty.
    void UseStorage(platform::Preferences& preferences,
                    std::unique_ptr<platform::ISecureStore> secure);

    void Awake() override;
    void OnDestroy() override;

  private:
    std::unique_ptr<SupabaseAuth> _auth;
    std::unique_ptr<SupabaseStorage> _storage;
    std::unique_ptr<SupabaseFunctions> _functions;
    std::unique_ptr<SupabaseRealtime> _realtime;
    platform::Preferences* preferences_ = nullptr;
    std::unique_ptr<platform::CredentialStore> credentials_;
};

}  // namespace zoo::backend
