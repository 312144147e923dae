#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/task.h"
#include "platform/json_util.h"

namespace zoo::engine {
class Transform;
}
namespace zoo::ui {
class Button;
class CanvasGroup;
class Text;
}  // namespace zoo::ui

namespace zoo::frontend {

class TrophyGainAnimation;

/// The main menu of the client and the program's first own logic: on the menu scene's first
/// frame it decides the process role, and as the client it runs the title (connection probe,
/// "Click to Start"), the session start (version and maintenance check, stored session), the
/// home screen with the player's profile, the logged-out state, and matchmaking into a match
/// server.
///
/// Scene references are authored by the scene builder and may be absent; every use tests them.
class MainMenuManager : public engine::Component {
  public:
    /// One row of the `profiles` table as the client reads it.
    struct ProfileData {
        std::string username;
        int32_t trophies = 0;
        int32_t pfp = 0;
        std::string tutorial_stage;
        int32_t gems = 0;

        /// Lenient: missing, null or mistyped columns keep their defaults.
        static ProfileData FromJson(const platform::Json& json);
    };

    /// The version file "versiondata" of the storage bucket "metadata".
    struct VersionConfig {
        std::string latestVersion;
        std::string playStoreUrl;
        std::string appStoreUrl;
        bool underMaintenance = false;
        std::string maintenanceMessage;

        /// Nothing when the text is not a JSON object.
        static std::optional<VersionConfig> FromJsonText(const std::string& text);
    };

    /// The manager of the current menu scene: the last one created while it lives.
    static MainMenuManager* instance();

    /// Per run: false at program start.
    static inline bool hasShownBetaWarning = false;
    static inline bool versionCheckPassed = false;

    engine::Ref<ui::CanvasGroup> homeUI;
    engine::Ref<engine::GameObject> loginButtonsContainer;
    engine::Ref<ui::Text> usernameText;
    engine::Ref<ui::Text> trophiesText;
    /// The trophy gain feedback: an object of the scene, or else a template made on first use
    /// under the home screen.
    engine::Ref<TrophyGainAnimation> trophyFlyFeedback;
    std::string trophyFlyFeedbackTemplate;
    engine::Ref<ui::Text> titleConnectionStatusText;
    engine::Ref<ui::Button> clickToStartButton;
    std::string _currentMatchmakingRequestId;

    // Settings.
    /// The game's web page, opened from the maintenance warning.
    std::string gameWebPageUrl;
    /// Host names holding it belong to the game servers, which take secure websockets.
    std::string gameServerHostMarker;
    /// Longest wait of the title's reachability probe.
    double connectionCheckSeconds = 5.0;

    /// A won match waits for its trophy feedback; both live for the whole run.
    static bool HasPendingVictory() { return hasPendingVictory_; }
    static int32_t PendingVictoryTrophyGain() { return pendingVictoryTrophyGain_; }
    static void RecordPendingVictory(int32_t trophyGain);
    static void ClearPendingVictory();

    /// Raised once the player's profile row has been read.
    static engine::Event<const ProfileData&>& OnLocalProfileFetched();
    /// Raised when another user signed in than the one whose profile the menu shows, before
    /// that user's row is read: what the screens show of the last player must go.
    static engine::Event<>& OnLocalProfileCleared();

    // Title flow.
    engine::Task<bool> CheckSupabaseConnection();
    void SetupClickToStart();
    engine::Task<void> InitializeUserSession();
    /// True when access is blocked (outdated app or maintenance).
    engine::Task<bool> CheckAppVersion();
    /// Whether `current` is older than `latest`, by version numbers of two to four parts, or
    /// else by the two texts differing.
    static bool IsVersionOutdated(const std::string& current, const std::string& latest);
    void CloseLoadingScreen();

    // Home screen and profile.
    /// The home screen (true) or the logged-out state (false).
    engine::Task<void> SetMainMenuActive(bool active);
    engine::Task<void> FetchUserProfile();
    void TriggerTrophyFeedback(int32_t gain);
    engine::Routine PopScale(engine::Ref<engine::Transform> t);
    void CheckGuestEmailBinding();

    // Matchmaking.
    void StartMatchMaking();
    engine::Task<void> InitClient();
    void CancelMatchmaking();
    void ClearMatchmakingRequest();
    void HandleClientDisconnected(bool wasExpecting);

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    engine::Task<void> StartUpStep();
    engine::Task<void> RunSessionStart();
    engine::Task<void> ShowHome();
    engine::Task<void> LoadProfile();
    engine::Task<void> BindingAction();
    /// Hands the room id to the game scene's room, now or when that scene has loaded.
    void HandRoomIdToGameScene(const std::string& roomId);
    /// The signed-in user's e-mail when it is a generated guest account's.
    bool SignedInAsGuest() const;
    /// The access token is a backend API key, as a dedicated server holds; a signed-out client
    /// carries the public key, which has the same prefix and is not one.
    static bool HoldsBackendKey();
    /// Clears the shown profile when `userId` is not the user it belongs to.
    void ForgetOtherPlayersProfile(const std::string& userId);

    /// The user whose profile the texts show (or were cleared for).
    std::string profileUserId_;
    static inline bool hasPendingVictory_ = false;
    static inline int32_t pendingVictoryTrophyGain_ = 0;
    engine::EventToken connectedToken_ = 0;
    engine::EventToken disconnectedToken_ = 0;
};

}  // namespace zoo::frontend
