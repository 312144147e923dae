#pragma once

#include <optional>
#include <string>

#include "engine/event.h"
#include "engine/task.h"
#include "platform/http_client.h"
#include "platform/json_util.h"

namespace zoo::backend {

/// The signed-in user as the auth service describes it.
struct UserData {
    std::string id;
    std::string email;
    platform::Json user_metadata = platform::Json::object();
    std::string last_sign_in_at;

    /// Lenient: unknown keys ignored, missing or mistyped ones left empty.
    static UserData FromJson(const platform::Json& json);
    platform::Json ToJson() const;
};

struct SessionData {
    std::string access_token;
    std::string refresh_token;
    std::optional<UserData> user;

    static SessionData FromJson(const platform::Json& json);
};

struct AuthResponse {
    std::string access_token;
    std::string refresh_token;
    std::optional<UserData> user;
    std::optional<SessionData> session;

    static AuthResponse FromJson(const platform::Json& json);
};

/// The client of the backend's authentication service: holds the session, signs in and up
/// (guests included), checks and persists the session and hands every request its access token.
/// Tokens are never logged; only whether each is present.
class SupabaseAuth {
  public:
    static constexpr const char* kSessionTokenKey = "supabase_session_token";
    static constexpr const char* kRefreshTokenKey = "supabase_refresh_token";
    static constexpr const char* kUserDataKey = "supabase_user_data";
    static constexpr const char* kStopAutoGuestLoginKey = "stop_auto_guest_login";
    static constexpr const char* kGuestEmailKey = "supabase_guest_email";
    static constexpr const char* kGuestPasswordKey = "supabase_guest_password";
    static constexpr const char* kNewGuestCreatedKey = "supabase_new_guest_created";

    const std::optional<UserData>& CurrentUser() const { return _currentUser; }
    const std::string& SessionToken() const { return _sessionToken; }
    const std::string& RefreshToken() const { return _refreshToken; }

    /// "SIGNED_IN", "SIGNED_OUT" or "USER_UPDATED".
    engine::Event<const std::string&> OnAuthStateChange;

    engine::Task<bool> SignUp(std::string email, std::string password,
                              std::optional<platform::Json> metadata = {});
    engine::Task<bool> SignInAnonymously(std::optional<platform::Json> metadata = {});
    engine::Task<bool> SignIn(std::string email, std::string password);
    engine::Task<bool> SignInWithOtp(std::string email);
    engine::Task<bool> VerifyOtp(std::string email, std::string token,
                                 std::string type = "magiclink");
    engine::Task<bool> ResetPasswordForEmail(std::string email);
    engine::Task<bool> UpdateUser(platform::Json updates);
    engine::Task<bool> RefreshSession();
    engine::Task<bool> VerifySession();
    void SignOut();

    /// The session's access token, else the public key.
    std::string GetAccessToken() const;
    void SetAccessToken(const std::string& accessToken,
                        const std::optional<std::string>& refreshToken = {});
    void SaveSession();
    void LoadSession();
    /// Takes the tokens and user of an auth reply and saves the session. Throws, changing
    /// nothing, when the text is not a JSON object, when a token is present but not a text of
    /// 1 byte to 16 KiB, or (`requireTokens`, every sign-in) when a token is missing; the sign-in
    /// operations turn the token cases into a failed sign-in.
    void ParseAuthResponse(const std::string& json, bool requireTokens = false);
    /// An unsent auth request with the auth header rules (`useAnon`: the public key in both).
    platform::HttpRequest CreateRequest(const std::string& url, platform::HttpMethod method,
                                        const std::string& jsonBody, bool useAnon = false) const;

  private:
    std::string _sessionToken;
    std::string _refreshToken;
    std::optional<UserData> _currentUser;
};

}  // namespace zoo::backend
