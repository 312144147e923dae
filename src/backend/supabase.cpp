/*
 * Keeps one backend root alive across scenes and gives its requests their key headers, limits and
 * retries. The root is adopted by whichever comes first, its own start-up or a lookup, and later
 * duplicates hand over settings it lacks and are destroyed. A request that loses its connection
 * loops in the retrying sender, which either waits for the player's answer through the registered
 * prompt or logs and tries again after a pause. The kept root, prompt, hook and waiting requests
 * are process-wide, while sub-clients and session storage belong to the root and are made on first
 * use.
 */
#include "backend/supabase.h"

#include <map>
#include <vector>

#include "backend/supabase_auth.h"
#include "backend/supabase_database.h"
#include "backend/supabase_functions.h"
#include "backend/supabase_realtime.h"
#include "backend/supabase_request.h"
#include "backend/supabase_storage.h"
#include "engine/guid.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "engine/time.h"

namespace zoo::backend {

using engine::Log;
using platform::HttpOperation;
using platform::HttpRequest;

namespace {

engine::Ref<Supabase>& KeptRoot() {
    static engine::Ref<Supabase> instance;
    return instance;
}

IConnectionFailedPrompt*& RegisteredPrompt() {
    static IConnectionFailedPrompt* prompt = nullptr;
    return prompt;
}

std::function<void(engine::GameObject&)>& RootObjectHook() {
    static std::function<void(engine::GameObject&)> hook;
    return hook;
}

// An empty prefix matches nothing; otherwise a blank prefix setting would make every token count
// as a backend key.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

/// One lost connection waiting for the player's choice.
struct WaitRecord {
    // Empty until a choice arrives; the waiting sender polls `clicked` and then reads this.
    std::optional<bool> retry;
    bool clicked = false;
};

/// Only one connection popup is on screen at a time, so a choice answers every request still
/// waiting, including those whose popup a newer one replaced.
std::vector<std::weak_ptr<WaitRecord>>& WaitingRecords() {
    static std::vector<std::weak_ptr<WaitRecord>> records;
    return records;
}

// Any submission other than "retry", a missing "submit_mode" included, counts as giving up. The
// prompt is sent to the title once, after all the records are answered.
void AnswerWaitingRecords(const platform::TextMap& submitted) {
    auto mode = submitted.find("submit_mode");
    bool retry = mode != submitted.end() && mode->second == "retry";
    // The list is emptied before anything is answered, so a request lost from here on waits for a
    // choice of its own.
    auto records = std::move(WaitingRecords());
    WaitingRecords().clear();
    for (auto& weak : records) {
        if (auto record = weak.lock()) {
            record->retry = retry;
            record->clicked = true;
        }
    }
    if (!retry) {
        if (IConnectionFailedPrompt* prompt = RegisteredPrompt()) prompt->ReturnToTitle();
    }
}

/// The quiet retry's log: an unreachable backend must show up in the server's log (a rejected
/// certificate retries for ever), without a line every two seconds per pending request.
void LogConnectionFailure(const HttpRequest& request, const HttpOperation& operation) {
    struct Kind {
        double lastLogged = 0;
        int failuresSince = 0;
    };
    static std::map<std::string, Kind> kinds;
    constexpr double kInterval = 60;
    // The query string is cut off, so requests that differ only in their parameters share one
    // entry. Without a "?" the find gives npos and the whole URL is kept.
    const std::string name = std::string(platform::HttpMethodName(request.Method())) + " " +
                             request.Url().substr(0, request.Url().find('?'));
    const double now = engine::Time::realtimeSinceStartup();
    auto [it, first] = kinds.try_emplace(name, Kind{now, 0});
    if (first) {
        Log::Error("[Supabase] Connection failed on " + name + ": " + operation.Error() +
                   ". Retrying every 2 s.");
        return;
    }
    Kind& kind = it->second;
    ++kind.failuresSince;
    // With a failure every 2 s from second 0, the next line comes at second 60 and reports 30
    // failures.
    if (now - kind.lastLogged < kInterval) return;
    Log::Error(
        fmt::format("[Supabase] Connection still failing on {}: {} more failures since "
                    "the last report, the last: {}. Retrying every 2 s.",
                    name, kind.failuresSince, operation.Error()));
    kind = Kind{now, 0};
}

ConnectionFailedPopup MakeConnectionFailedPopup() {
    ConnectionFailedPopup popup;
    // A new GUID gives each popup its own id, even when one replaces another.
    popup.id = "connection_failed_" + engine::Guid::NewGuid().ToString();
    popup.templateName = "connection_failed";
    popup.content =
        "<b>Failed to connect to server.</b>\n"
        "Please check your internet connection.\n"
        "<Row>\n"
        "  <Button action='{\"type\":\"submit\",\"payload\":{\"mode\":\"return_to_title\"}}'>"
        "Return to title screen</Button>\n"
        "  <Button action='{\"type\":\"submit\",\"payload\":{\"mode\":\"retry\"}}'>Retry</Button>\n"
        "</Row>";
    return popup;
}

}  // namespace

// Defined here, where the sub-client types are complete: the header only declares them, and a
// unique_ptr needs the full type to delete its object.
Supabase::Supabase() = default;
Supabase::~Supabase() = default;

// An object adopted here has not run the root hook through this path; its own Awake still does
// that, because it then finds itself already kept.
Supabase* Supabase::Instance() {
    auto& kept = KeptRoot();
    if (!kept) {
        Supabase* found = engine::FindObjectOfType<Supabase>(true);
        if (!found) return nullptr;
        kept = found;
        engine::SceneManager::DontDestroyOnLoad(&found->gameObject());
    }
    return kept.get();
}

void Supabase::Awake() {
    auto& kept = KeptRoot();
    if (kept && kept.get() != this) {
        Supabase* root = kept.get();
        // The settings are taken over together and only when the root has no URL, so a configured
        // root keeps its own URL and key.
        if (root->supabaseUrl.empty() && !supabaseUrl.empty()) {
            root->supabaseUrl = supabaseUrl;
            root->supabaseAnonKey = supabaseAnonKey;
            root->localFunctionsUrl = localFunctionsUrl;
            root->useLocalFunctions = useLocalFunctions;
            root->guestEmailDomain = guestEmailDomain;
        }
        Log::Info("[Supabase] Scene-local instance found on " + gameObject().name() +
                  ". Destroying to favor persistent instance.");
        engine::Destroy(&gameObject());
        // Leaving here keeps the hook away from an object that is being destroyed.
        return;
    }
    if (!kept) {
        kept = this;
        engine::SceneManager::DontDestroyOnLoad(&gameObject());
        Log::Info("[Supabase] Persistent singleton established on " + gameObject().name());
    }
    if (auto& hook = RootObjectHook()) hook(gameObject());
}

void Supabase::OnDestroy() {
    auto& kept = KeptRoot();
    // A destroyed duplicate must not clear the reference to the real root.
    if (kept.get() == this) kept = nullptr;
}

// Like the other sub-clients, made on first use and kept until this component is destroyed, so the
// reference stays valid that long.
SupabaseAuth& Supabase::Auth() {
    if (!_auth) _auth = std::make_unique<SupabaseAuth>();
    return *_auth;
}

SupabaseStorage& Supabase::Storage() {
    if (!_storage) _storage = std::make_unique<SupabaseStorage>();
    return *_storage;
}

SupabaseFunctions& Supabase::Functions() {
    if (!_functions) _functions = std::make_unique<SupabaseFunctions>();
    return *_functions;
}

SupabaseRealtime& Supabase::Realtime() {
    if (!_realtime) _realtime = std::make_unique<SupabaseRealtime>();
    return *_realtime;
}

SupabaseDatabase Supabase::From(const std::string& tableName) {
    return SupabaseDatabase(tableName);
}

engine::Task<std::optional<std::string>> Supabase::Rpc(const std::string& functionName,
                                                       std::optional<platform::Json> parameters) {
    return SupabaseDatabase().Rpc(functionName, std::move(parameters));
}

// The pointer is not owned: whoever registers a prompt must pass null here before the prompt is
// destroyed.
void Supabase::SetConnectionFailedPrompt(IConnectionFailedPrompt* prompt) {
    RegisteredPrompt() = prompt;
}

IConnectionFailedPrompt* Supabase::ConnectionFailedPrompt() {
    return RegisteredPrompt();
}

void Supabase::SetRootObjectHook(std::function<void(engine::GameObject&)> hook) {
    RootObjectHook() = std::move(hook);
}

// The token always goes into the bearer value, except for the public-key kind. What varies is
// "apikey": with the default prefixes, a token starting "sb_secret" replaces the public key for
// auth requests, while any "sb_" token does so for database and function requests.
std::pair<std::string, std::string> Supabase::KeyHeaders(RequestKind kind) const {
    // The cast is needed because Auth() may have to create the sub-client.
    std::string token = const_cast<Supabase*>(this)->Auth().GetAccessToken();
    const std::string& anon = supabaseAnonKey;
    switch (kind) {
        case RequestKind::Auth:
            return {StartsWith(token, secretKeyPrefix) ? token : anon, "Bearer " + token};
        case RequestKind::AuthWithPublicKey:
            return {anon, "Bearer " + anon};
        case RequestKind::DatabaseOrFunction:
            return {StartsWith(token, shortKeyPrefix) ? token : anon, "Bearer " + token};
        case RequestKind::StorageBucket:
            return {anon, "Bearer " + token};
        case RequestKind::StorageObject: {
            // Object requests send any non-empty token other than the public key as their "apikey"
            // too, whatever its prefix.
            bool ownKey = !token.empty() && (StartsWith(token, secretKeyPrefix) || token != anon);
            return {ownKey ? token : anon, "Bearer " + token};
        }
    }
    return {anon, "Bearer " + token};
}

void Supabase::ApplyKeyHeaders(HttpRequest& request, RequestKind kind) const {
    auto [apikey, authorization] = KeyHeaders(kind);
    request.SetHeader("apikey", apikey);
    request.SetHeader("Authorization", authorization);
}

void Supabase::ApplyRequestLimits(HttpRequest& request) const {
    request.connectTimeoutSeconds = connectTimeoutSeconds;
    request.timeoutSeconds = requestTimeoutSeconds;
    request.maxReplyBytes = maxReplyBytes;
}

platform::Preferences& Supabase::Preferences() {
    if (!preferences_) preferences_ = &platform::Preferences::Default();
    return *preferences_;
}

platform::CredentialStore& Supabase::Credentials() {
    // Opened on first use only: the dedicated server never stores a session, so it never looks
    // for a secret service.
    if (!credentials_)
        credentials_ = std::make_unique<platform::CredentialStore>(Preferences(),
                                                                   platform::OpenSecretService());
    return *credentials_;
}

// Only the address of `preferences` is kept, so it must outlive its use here. The old credential
// store is destroyed, which invalidates references obtained from Credentials() earlier.
void Supabase::UseStorage(platform::Preferences& preferences,
                          std::unique_ptr<platform::ISecureStore> secure) {
    preferences_ = &preferences;
    credentials_ = std::make_unique<platform::CredentialStore>(preferences, std::move(secure));
}

engine::Task<std::shared_ptr<HttpOperation>> Supabase::SendRequestWithRetry(
    std::function<HttpRequest()> requestCreator) {
    while (true) {
        // Built anew for each attempt, so a creator that applies the key headers picks up the
        // token of that moment.
        HttpRequest request = requestCreator();
        auto sending = SendOnce(request);
        auto operation = co_await sending;
        // Only a lost connection is retried; every other outcome goes back to the caller to judge.
        if (operation->Outcome() != platform::HttpOutcome::ConnectionError) co_return operation;

        // This coroutine holds the only lasting owner of the record, so if it is destroyed while
        // waiting, the weak entry expires and the answer skips it.
        auto record = std::make_shared<WaitRecord>();
        IConnectionFailedPrompt* prompt = RegisteredPrompt();
        if (!prompt) {
            // Nobody to ask (the dedicated server): retry on our own.
            LogConnectionFailure(request, *operation);
            co_await engine::Delay(2000);
            record->retry = true;
        } else {
            // Queued before the popup is shown, so an answer given during that call still reaches
            // this record.
            WaitingRecords().push_back(record);
            prompt->ShowConnectionFailed(MakeConnectionFailedPopup(), AnswerWaitingRecords);
            while (!record->clicked) co_await engine::NextFrame{};
        }
        // On "retry" the loop starts over; otherwise the caller receives the failed operation
        // itself.
        if (record->retry.value_or(false)) continue;
        co_return operation;
    }
}

}  // namespace zoo::backend
