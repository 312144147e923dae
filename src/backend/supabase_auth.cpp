#include "backend/supabase_auth.h"

#include <stdexcept>

#include "backend/supabase_request.h"
#include "engine/guid.h"
#include "engine/log.h"

namespace zoo::backend {

using engine::Log;

namespace {

std::string AuthUrl(const std::string& path) {
    return RequireRoot().supabaseUrl + "/auth/v1/" + path;
}

// Throws instead of returning an empty user, so VerifySession and UpdateUser leave _currentUser
// untouched when a successful reply is not an object.
UserData UserFromReply(const std::string& text) {
    auto parsed = platform::ParseJson(text);
    if (!parsed || !parsed->is_object())
        throw std::runtime_error("User reply is not a JSON object");
    return UserData::FromJson(*parsed);
}

/// A JSON reply whose tokens cannot be a session: the sign-in fails (an unreadable reply, by
/// contrast, fails the task).
struct InvalidTokens : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Sent once: only sign-in, sign-up and the session check resend after a lost connection.
engine::Task<std::shared_ptr<HttpOperation>> SendAuthOnce(const SupabaseAuth& auth,
                                                          HttpMethod method, std::string path,
                                                          Json body) {
    auto sending = SendOnce(auth.CreateRequest(AuthUrl(path), method, platform::ToJsonText(body)));
    co_return co_await sending;
}

// For requests whose reply holds nothing to keep: the result is the HTTP outcome alone, and a
// failure is not logged here.
engine::Task<bool> SendForFlag(const SupabaseAuth& auth, std::string path, Json body) {
    auto sending = SendAuthOnce(auth, HttpMethod::Post, path, body);
    auto operation = co_await sending;
    co_return operation->Succeeded();
}

/// Takes a successful auth reply as the session; false (the session as it was) when its tokens
/// cannot be a session. The reply is never logged: it may carry tokens.
bool TakeSession(SupabaseAuth& auth, const HttpOperation& operation, bool requireTokens,
                 const std::string& errorPrefix) {
    try {
        // Only InvalidTokens is caught below. The plain runtime_error for a reply that is not an
        // object passes through and fails the awaiting task.
        auth.ParseAuthResponse(operation.Text(), requireTokens);
        return true;
    } catch (const InvalidTokens& failure) {
        // An empty prefix means the caller wants no log line, as VerifyOtp does; the line gives
        // the size of the reply in place of its text.
        if (!errorPrefix.empty())
            Log::Error(fmt::format("{}Unusable session in the reply ({} bytes): {}", errorPrefix,
                                   operation.Text().size(), failure.what()));
        return false;
    }
}

/// Sign-in and sign-up: resent after a lost connection, and on success the reply is the session.
engine::Task<bool> SendForSession(SupabaseAuth& auth, std::string path, Json body,
                                  bool requireTokens, std::string errorPrefix) {
    std::string text = platform::ToJsonText(body);
    std::function<HttpRequest()> creator = [&auth, path, text] {
        return auth.CreateRequest(AuthUrl(path), HttpMethod::Post, text);
    };
    auto sending = Supabase::SendRequestWithRetry(creator);
    auto operation = co_await sending;
    if (!operation->Succeeded()) {
        Log::Error(errorPrefix + platform::FailureForLog(*operation));
        co_return false;
    }
    if (!TakeSession(auth, *operation, requireTokens, errorPrefix)) co_return false;
    auth.OnAuthStateChange.Invoke("SIGNED_IN");
    co_return true;
}

/// A token of an auth reply: "" when absent, else a text of 1 byte to 16 KiB; anything else
/// makes the reply unreadable (a huge or non-text token would be stored and sent on every
/// request).
std::string ReadToken(const Json& source, const char* key) {
    auto it = source.find(key);
    // An absent key and a JSON null both count as "no token", and the caller decides whether that
    // is acceptable. A present but empty string is different and throws below.
    if (it == source.end() || it->is_null()) return "";
    constexpr size_t kMaxTokenBytes = 16 * 1024;
    // The type test must come first, because get_ref throws its own exception on a value that is
    // not a string. The limit is inclusive: 16 * 1024 = 16384 bytes pass, 16385 throw.
    if (!it->is_string() || it->get_ref<const std::string&>().empty() ||
        it->get_ref<const std::string&>().size() > kMaxTokenBytes)
        throw InvalidTokens(std::string("the ") + key + " is not a text of 1 to " +
                            std::to_string(kMaxTokenBytes) + " bytes");
    return it->get<std::string>();
}

std::optional<UserData> OptionalUser(const Json& json, const char* key) {
    // The order of the tests matters: operator[] on a const Json must not be given a missing key,
    // so contains runs before it. A "user" that is null or not an object counts as no user.
    if (!json.is_object() || !json.contains(key) || !json[key].is_object()) return std::nullopt;
    return UserData::FromJson(json[key]);
}

const char* TrueFalse(bool value) {
    return value ? "True" : "False";
}

}  // namespace

UserData UserData::FromJson(const Json& json) {
    UserData user;
    user.id = platform::ReadText(json, "id");
    user.email = platform::ReadText(json, "email");
    user.user_metadata = platform::ReadObject(json, "user_metadata");
    user.last_sign_in_at = platform::ReadText(json, "last_sign_in_at");
    return user;
}

// Writes the same four keys that FromJson reads, so a user stored by SaveSession comes back
// unchanged in LoadSession. Rename a key in both places or saved users lose that field.
Json UserData::ToJson() const {
    Json json;
    json["id"] = id;
    json["email"] = email;
    json["user_metadata"] = user_metadata;
    json["last_sign_in_at"] = last_sign_in_at;
    return json;
}

SessionData SessionData::FromJson(const Json& json) {
    SessionData session;
    session.access_token = platform::ReadText(json, "access_token");
    session.refresh_token = platform::ReadText(json, "refresh_token");
    session.user = OptionalUser(json, "user");
    return session;
}

// Reads both shapes of reply, tokens at the top level or inside a "session" object, without
// choosing between them. ParseAuthResponse makes that choice and does the strict token checks; the
// reads here are lenient.
AuthResponse AuthResponse::FromJson(const Json& json) {
    AuthResponse response;
    response.access_token = platform::ReadText(json, "access_token");
    response.refresh_token = platform::ReadText(json, "refresh_token");
    response.user = OptionalUser(json, "user");
    if (json.is_object() && json.contains("session") && json["session"].is_object())
        response.session = SessionData::FromJson(json["session"]);
    return response;
}

// Falls back to the public key so that requests made before sign-in still carry a key; with no
// Supabase instance the result is empty.
std::string SupabaseAuth::GetAccessToken() const {
    if (!_sessionToken.empty()) return _sessionToken;
    Supabase* root = Supabase::Instance();
    return root ? root->supabaseAnonKey : std::string();
}

void SupabaseAuth::SetAccessToken(const std::string& accessToken,
                                  const std::optional<std::string>& refreshToken) {
    Supabase* root = Supabase::Instance();
    // The public key is not a user's session. Stored here, it would make SessionToken() non-empty
    // and look like a sign-in. The old session stays, and without an instance there is nothing to
    // compare with.
    if (root && accessToken == root->supabaseAnonKey) {
        Log::Warning("[SupabaseAuth] Attempted to set session token to the anon key. Ignoring.");
        return;
    }
    // Changes memory only: nothing is saved, no event is raised and _currentUser stays. Leaving
    // out the refresh token also drops the earlier one, so an old refresh token is never paired
    // with a new access token.
    _sessionToken = accessToken;
    _refreshToken = refreshToken.value_or("");
    if (!_refreshToken.empty())
        Log::Info("[SupabaseAuth] Manual Session set with Refresh Token.");
    else
        Log::Info(
            "[SupabaseAuth] Manual Access Token set without Refresh Token. Refreshing is "
            "disabled.");
}

HttpRequest SupabaseAuth::CreateRequest(const std::string& url, HttpMethod method,
                                        const std::string& jsonBody, bool useAnon) const {
    return JsonRequest(method, url, jsonBody,
                       useAnon ? RequestKind::AuthWithPublicKey : RequestKind::Auth);
}

void SupabaseAuth::ParseAuthResponse(const std::string& json, bool requireTokens) {
    auto parsed = platform::ParseJson(json);
    // The reply text is never put into the error: it may carry tokens.
    if (!parsed || !parsed->is_object())
        throw std::runtime_error("Auth reply is not a JSON object");
    auto session = parsed->find("session");
    // A nested session object takes precedence over top-level tokens: with access_token "a" at the
    // top and "b" inside "session", "b" is used. A null or missing "session" selects the top
    // level.
    bool nested = session != parsed->end() && session->is_object();
    const Json& source = nested ? *session : *parsed;
    // Everything is checked before anything changes.
    std::string accessToken = ReadToken(source, "access_token");
    std::string refreshToken = ReadToken(source, "refresh_token");
    // With requireTokens unset, missing tokens get past this point and are stored as empty
    // strings, replacing any earlier ones.
    if (requireTokens && (accessToken.empty() || refreshToken.empty()))
        throw InvalidTokens("the reply carries no session tokens");
    AuthResponse response = AuthResponse::FromJson(*parsed);
    // response.session is set whenever nested is true, since AuthResponse::FromJson tests the same
    // condition, so the dereference holds. In the nested case a user at the top level is ignored.
    std::optional<UserData> user = nested ? response.session->user : response.user;
    _sessionToken = std::move(accessToken);
    _refreshToken = std::move(refreshToken);
    // A reply without a user keeps the one already known, as can happen on a token refresh.
    if (user) _currentUser = user;
    Log::Info(fmt::format("[SupabaseAuth] Tokens Set - Access: {}, Refresh: {}",
                          TrueFalse(!_sessionToken.empty()), TrueFalse(!_refreshToken.empty())));
    SaveSession();
}

void SupabaseAuth::SaveSession() {
    Supabase& root = RequireRoot();
    auto& credentials = root.Credentials();
    auto& preferences = root.Preferences();
    credentials.Set(kSessionTokenKey, _sessionToken);
    credentials.Set(kRefreshTokenKey, _refreshToken);
    // With no user the text "null" is written rather than nothing, which lets LoadSession tell
    // "saved without a user" from "never saved".
    preferences.SetString(
        kUserDataKey, platform::ToJsonText(_currentUser ? _currentUser->ToJson() : Json(nullptr)));
    // Set on every save. Nothing in this class clears it again, not even SignOut.
    preferences.SetInt(kStopAutoGuestLoginKey, 1);
    preferences.Save();
    Log::Info("[SupabaseAuth] Session saved");
}

// Restores the stored session without asking the service whether it still holds and without
// raising an event; VerifySession does the asking.
void SupabaseAuth::LoadSession() {
    Supabase& root = RequireRoot();
    auto& credentials = root.Credentials();
    auto& preferences = root.Preferences();
    std::string token = credentials.Get(kSessionTokenKey).value_or("");
    // Without a stored access token the session in memory is left alone, and a stored refresh
    // token is not looked at.
    if (token.empty()) return;
    _sessionToken = token;
    _refreshToken = credentials.Get(kRefreshTokenKey).value_or("");
    std::string userText = preferences.GetString(kUserDataKey);
    // The tokens are already taken at this point. Missing user text leaves _currentUser as it was.
    if (userText.empty()) return;
    auto parsed = platform::ParseJson(userText);
    if (parsed && parsed->is_null()) {
        // Saved while no user was known.
        _currentUser.reset();
        Log::Info("[SupabaseAuth] Session loaded for: ");
        return;
    }
    if (!parsed || !parsed->is_object()) {
        // Unreadable user text is removed so that it is not parsed again at the next load. The
        // tokens stay loaded, so a bad user record does not end the session.
        preferences.DeleteKey(kUserDataKey);
        preferences.Save();
        return;
    }
    _currentUser = UserData::FromJson(*parsed);
    Log::Info("[SupabaseAuth] Session loaded for: " + _currentUser->email);
}

// Works on local state alone and sends no request. The guest e-mail and password are kept, so a
// later SignInAnonymously returns to the same guest account. Without an instance the memory is
// still cleared and the event still raised.
void SupabaseAuth::SignOut() {
    _sessionToken.clear();
    _refreshToken.clear();
    _currentUser.reset();
    if (Supabase* root = Supabase::Instance()) {
        root->Credentials().Remove(kSessionTokenKey);
        root->Credentials().Remove(kRefreshTokenKey);
        root->Preferences().DeleteKey(kUserDataKey);
        root->Preferences().Save();
    }
    OnAuthStateChange.Invoke("SIGNED_OUT");
    Log::Info("[SupabaseAuth] Signed out and session cleared");
}

engine::Task<bool> SupabaseAuth::SignIn(std::string email, std::string password) {
    Json body;
    body["email"] = email;
    body["password"] = password;
    auto sending = SendForSession(*this, "token?grant_type=password", body, true,
                                  "[SupabaseAuth] SignIn Error: ");
    co_return co_await sending;
}

engine::Task<bool> SupabaseAuth::SignUp(std::string email, std::string password,
                                        std::optional<Json> metadata) {
    Json body;
    body["email"] = email;
    body["password"] = password;
    body["data"] = metadata ? *metadata : Json(nullptr);
    // A sign-up that waits for an e-mail confirmation answers without tokens.
    auto sending = SendForSession(*this, "signup", body, false, "[SupabaseAuth] SignUp Error: ");
    co_return co_await sending;
}

// Signs in with the stored guest account and, when that fails for whatever reason, signs up with
// the same pair. On a first run the sign-in is therefore expected to fail and log an error before
// the sign-up creates the account.
engine::Task<bool> SupabaseAuth::SignInAnonymously(std::optional<Json> metadata) {
    Supabase& root = RequireRoot();
    auto& preferences = root.Preferences();
    std::string email = preferences.GetString(kGuestEmailKey);
    std::string password = root.Credentials().Get(kGuestPasswordKey).value_or("");
    // The pair is usable only as a whole: if either half is missing, both are generated anew.
    if (email.empty() || password.empty()) {
        email = "guest_" + engine::Guid::NewGuid().ToString() + "@" + root.guestEmailDomain;
        password = engine::Guid::NewGuid().ToStringN();
        // Stored before anything is sent, so that if the reply to the sign-up is lost, the next
        // call tries the same account instead of creating another.
        preferences.SetString(kGuestEmailKey, email);
        root.Credentials().Set(kGuestPasswordKey, password);
        preferences.SetInt(kNewGuestCreatedKey, 1);
        preferences.Save();
    }
    auto signingIn = SignIn(email, password);
    bool signedIn = co_await signingIn;
    if (signedIn) co_return true;
    // Metadata that is not an object is replaced by an empty one, because setting a key on an
    // array or a text would throw. An is_guest given by the caller is overwritten: {"is_guest":
    // false, "lang": "de"} is sent with is_guest true and lang kept.
    Json data = metadata && metadata->is_object() ? *metadata : Json::object();
    data["is_guest"] = true;
    auto signingUp = SignUp(email, password, data);
    bool signedUp = co_await signingUp;
    co_return signedUp;
}

engine::Task<bool> SupabaseAuth::VerifySession() {
    Supabase* root = Supabase::Instance();
    if (!root || _sessionToken.empty() || _sessionToken == root->supabaseAnonKey) co_return false;
    std::function<HttpRequest()> creator = [this] {
        return CreateRequest(AuthUrl("user"), HttpMethod::Get, "");
    };
    auto sending = Supabase::SendRequestWithRetry(creator);
    auto operation = co_await sending;
    long status = operation->Status();
    if (operation->Succeeded()) {
        _currentUser = UserFromReply(operation->Text());
        co_return true;
    }
    Log::Warning("[SupabaseAuth] Session invalid: " + platform::FailureForLog(*operation));
    if (status == 400 || status == 401 || status == 403) SignOut();
    co_return false;
}

engine::Task<bool> SupabaseAuth::RefreshSession() {
    if (_refreshToken.empty()) {
        Log::Warning("[SupabaseAuth] RefreshSession failed: No refresh token available.");
        co_return false;
    }
    Json body;
    body["refresh_token"] = _refreshToken;
    auto sending = SendOnce(CreateRequest(AuthUrl("token?grant_type=refresh_token"),
                                          HttpMethod::Post, platform::ToJsonText(body), true));
    auto operation = co_await sending;
    if (operation->Succeeded())
        co_return TakeSession(*this, *operation, true, "[SupabaseAuth] RefreshSession failed: ");
    Log::Error("[SupabaseAuth] RefreshSession failed: " + platform::FailureForLog(*operation));
    co_return false;
}

// True means the service accepted the request, not that anyone is signed in: the session comes
// from VerifyOtp with the token the user received.
engine::Task<bool> SupabaseAuth::SignInWithOtp(std::string email) {
    return SendForFlag(*this, "otp", Json{{"email", email}});
}

engine::Task<bool> SupabaseAuth::VerifyOtp(std::string email, std::string token, std::string type) {
    Json body;
    body["email"] = email;
    body["token"] = token;
    body["type"] = type;
    auto sending = SendAuthOnce(*this, HttpMethod::Post, "verify", body);
    auto operation = co_await sending;
    // The empty prefix keeps unusable tokens out of the log, and a refused code is not logged
    // either; the caller learns of both only through false.
    if (!operation->Succeeded() || !TakeSession(*this, *operation, true, "")) co_return false;
    OnAuthStateChange.Invoke("SIGNED_IN");
    co_return true;
}

engine::Task<bool> SupabaseAuth::ResetPasswordForEmail(std::string email) {
    return SendForFlag(*this, "recover", Json{{"email", email}});
}

engine::Task<bool> SupabaseAuth::UpdateUser(Json updates) {
    auto sending = SendAuthOnce(*this, HttpMethod::Put, "user", updates);
    auto operation = co_await sending;
    if (!operation->Succeeded()) co_return false;
    // The reply is the user itself and has no tokens, so it must not go through ParseAuthResponse,
    // which would blank the session.
    _currentUser = UserFromReply(operation->Text());
    SaveSession();
    OnAuthStateChange.Invoke("USER_UPDATED");
    co_return true;
}

}  // namespace zoo::backend
