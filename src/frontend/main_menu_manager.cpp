#include "frontend/main_menu_manager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <exception>
#include <vector>

#include "backend/supabase.h"
#include "backend/supabase_auth.h"
#include "backend/supabase_database.h"
#include "backend/supabase_storage.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/templates.h"
#include "engine/time.h"
#include "frontend/login_screen.h"
#include "frontend/trophy_gain_animation.h"
#include "frontend/tutorial_manager.h"
#include "gfx/display.h"
#include "hosting/dedicated_server.h"
#include "hosting/zoovanta_network_manager.h"
#include "platform/application.h"
#include "platform/http_await.h"
#include "platform/open_url.h"
#include "platform/time_format.h"
#include "presentation/audio_bgm_manager.h"
#include "presentation/audio_sfx_manager.h"
#include "presentation/loading_screen.h"
#include "sdui/warning_screen.h"
#include "ui/button.h"
#include "ui/canvas_group.h"
#include "ui/rect_transform.h"
#include "ui/text.h"

namespace zoo::frontend {

using engine::Log;

namespace {

const char* TrueFalse(bool value) {
    return value ? "True" : "False";
}

// The function-local static is built on first use, so it does not depend on the order of static
// initialisation. Awake overwrites it and OnDestroy clears it.
engine::Ref<MainMenuManager>& StoredInstance() {
    static engine::Ref<MainMenuManager> stored;
    return stored;
}

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Narrows a half-open range from both ends. For blank text first reaches last, the second loop
// does not run, and the result is empty.
std::string Trim(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

/// Two to four dot-separated non-negative 32-bit parts; nothing otherwise.
std::optional<std::vector<int32_t>> ReadVersion(const std::string& text) {
    std::vector<int32_t> parts;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string_view piece(text.data() + start,
                               (dot == std::string::npos ? text.size() : dot) - start);
        // An empty piece rejects "", "1." and "1..2". The digit test also turns away a minus sign,
        // which from_chars would accept, so each part read is zero or more.
        if (piece.empty() ||
            !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        int32_t value = 0;
        auto read = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // Digits alone can still be too large: 2147483648 does not fit an int32_t, and from_chars
        // reports that as an error.
        if (read.ec != std::errc() || read.ptr != piece.data() + piece.size()) return std::nullopt;
        parts.push_back(value);
        if (parts.size() > 4) return std::nullopt;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // A single number such as "7" does not count as a version, while "1.2.10" gives the parts 1, 2
    // and 10.
    if (parts.size() < 2) return std::nullopt;
    return parts;
}

std::string NormaliseVersion(const std::string& text) {
    std::string lower = Lower(Trim(text));
    // Removes each v, not just a leading one: " V1.4.0 " becomes "1.4.0", and "1.0-dev" becomes
    // "1.0-de", which ReadVersion then rejects.
    lower.erase(std::remove(lower.begin(), lower.end(), 'v'), lower.end());
    return lower;
}

// Does nothing when no warning front exists, so it suits notes the flow can do without.
// CheckAppVersion addresses the front itself because its result depends on the message being
// shown.
void ShowWarning(const std::string& text, std::function<void()> onClick = nullptr,
                 bool showCancel = false) {
    if (auto* front = sdui::WarningScreen::instance())
        front->ShowWarning(text, std::move(onClick), false, showCancel);
}

presentation::LoadingScreen* Overlay() {
    return presentation::LoadingScreen::instance();
}

}  // namespace

// ---- records ----

MainMenuManager::ProfileData MainMenuManager::ProfileData::FromJson(const platform::Json& json) {
    ProfileData row;
    // A reply that is not an object yields a row of defaults, not an error, so the caller cannot
    // tell it from an empty profile.
    if (!json.is_object()) return row;
    row.username = platform::ReadText(json, "username");
    row.trophies = platform::ReadInt(json, "trophies");
    row.pfp = platform::ReadInt(json, "pfp");
    row.tutorial_stage = platform::ReadText(json, "tutorial_stage");
    row.gems = platform::ReadInt(json, "gems");
    return row;
}

std::optional<MainMenuManager::VersionConfig> MainMenuManager::VersionConfig::FromJsonText(
    const std::string& text) {
    std::optional<platform::Json> json = platform::ParseJson(text);
    if (!json || !json->is_object()) return std::nullopt;
    VersionConfig config;
    config.latestVersion = platform::ReadText(*json, "latestVersion");
    config.playStoreUrl = platform::ReadText(*json, "playStoreUrl");
    config.appStoreUrl = platform::ReadText(*json, "appStoreUrl");
    config.underMaintenance = platform::ReadBool(*json, "underMaintenance");
    config.maintenanceMessage = platform::ReadText(*json, "maintenanceMessage");
    return config;
}

// ---- instance, statics, lifecycle ----

MainMenuManager* MainMenuManager::instance() {
    return StoredInstance().get();
}

// Replaces an earlier gain and does not add to it: recording 30 and then 25 before the feedback
// has played leaves 25. LoadProfile consumes the record.
void MainMenuManager::RecordPendingVictory(int32_t trophyGain) {
    hasPendingVictory_ = true;
    pendingVictoryTrophyGain_ = trophyGain;
    Log::Info("[MainMenuManager] Recorded pending victory: +{} trophies", trophyGain);
}

void MainMenuManager::ClearPendingVictory() {
    hasPendingVictory_ = false;
    pendingVictoryTrophyGain_ = 0;
}

// One event serves the whole program and is not tied to a manager, so subscribers stay attached
// when the menu scene is replaced.
engine::Event<const MainMenuManager::ProfileData&>& MainMenuManager::OnLocalProfileFetched() {
    static engine::Event<const ProfileData&> event;
    return event;
}

engine::Event<>& MainMenuManager::OnLocalProfileCleared() {
    static engine::Event<> event;
    return event;
}

void MainMenuManager::Awake() {
    // Overwrites without a test, so the manager that woke last is the one instance() returns.
    StoredInstance() = this;
}

void MainMenuManager::OnEnable() {
    engine::Ref<MainMenuManager> self(this);
    // The handlers capture a Ref and not a bare pointer, so a call that arrives after the manager
    // is gone does nothing. The tokens are kept for OnDisable, which must undo both subscriptions
    // or a later OnEnable would add a second pair.
    connectedToken_ = hosting::ZoovantaNetworkManager::OnClientConnected().Subscribe([self] {
        if (self) self->ClearMatchmakingRequest();
    });
    disconnectedToken_ =
        hosting::ZoovantaNetworkManager::OnClientDisconnectedEvent().Subscribe([self](bool was) {
            if (self) self->HandleClientDisconnected(was);
        });
}

void MainMenuManager::OnDisable() {
    hosting::ZoovantaNetworkManager::OnClientConnected().Unsubscribe(connectedToken_);
    hosting::ZoovantaNetworkManager::OnClientDisconnectedEvent().Unsubscribe(disconnectedToken_);
    connectedToken_ = disconnectedToken_ = 0;
}

void MainMenuManager::OnDestroy() {
    // A newer manager may already have taken the slot by the time the old one is destroyed; the
    // comparison keeps the old one from clearing it.
    if (StoredInstance().get() == this) StoredInstance().Reset();
}

void MainMenuManager::Start() {
    // Start cannot wait, so the step runs detached and handles its own standard exceptions.
    StartUpStep().Forget("[MainMenuManager] Start()");
}

// ---- the start-up step and the title ----

engine::Task<void> MainMenuManager::StartUpStep() {
    engine::Ref<MainMenuManager> self(this);
    try {
        // Frame rate, environment and the role; as a dedicated server the step ends there.
        if (hosting::RunStartUpStep() != hosting::ProcessRole::Client) co_return;
        if (auto* display = gfx::Display::Current()) display->renderer().SetVSync(false);

        using Network = hosting::ZoovantaNetworkManager;
        if (Network::WasUnexpectedDisconnect) {
            // Reset as it is consumed, so the next visit to the menu does not repeat the warning.
            Network::WasUnexpectedDisconnect = false;
            ShowWarning("Disconnected from match.");
        }
        backend::Supabase* root = backend::Supabase::Instance();
        // A known user or a held token is enough here. Neither has been verified yet;
        // RunSessionStart does that.
        const bool hasSession = root != nullptr && (root->Auth().CurrentUser().has_value() ||
                                                    !root->Auth().SessionToken().empty());
        // Bypassing skips the title and its probe, not the checks behind them: outside local test
        // mode RunSessionStart still looks at the version file and verifies the session.
        const bool canBypass = hasSession || versionCheckPassed || Network::IsReturningFromGame ||
                               Network::IsLocalTestMode();
        Log::Info(
            "[MainMenuManager] Start() - canBypass: {}, versionCheckPassed: {}, hasSession: {}, "
            "IsReturningFromGame: {}",
            TrueFalse(canBypass), TrueFalse(versionCheckPassed), TrueFalse(hasSession),
            TrueFalse(Network::IsReturningFromGame));
        if (canBypass) {
            // Cleared after the log line and the decision have read it, so one return from a match
            // bypasses the title once.
            Network::IsReturningFromGame = false;
            InitializeUserSession().Forget("[MainMenuManager] InitializeUserSession");
            co_return;
        }
        if (titleConnectionStatusText) titleConnectionStatusText->SetText("Checking connection...");
        // The button stays locked while the probe runs, so a click cannot start the session early.
        // SetupClickToStart unlocks it when the backend answers; offline it remains locked.
        if (clickToStartButton) clickToStartButton->SetInteractable(false);
        auto probing = CheckSupabaseConnection();
        const bool online = co_await probing;
        if (!self) co_return;
        if (online) {
            SetupClickToStart();
        } else if (titleConnectionStatusText) {
            titleConnectionStatusText->SetText("Offline");
        }
        CloseLoadingScreen();
    } catch (const std::exception& error) {
        Log::Error(std::string("[MainMenuManager] Start-up step failed: ") + error.what());
    }
}

engine::Task<bool> MainMenuManager::CheckSupabaseConnection() {
    backend::Supabase* root = backend::Supabase::Instance();
    // Without an address to probe the title reads as offline and no request is sent.
    if (root == nullptr || root->supabaseUrl.empty()) co_return false;
    try {
        platform::HttpRequest probe(platform::HttpMethod::Get, root->supabaseUrl);
        // Both limits get the same setting, so neither a slow connection nor a slow reply holds
        // the title longer than the probe is meant to take.
        probe.timeoutSeconds = connectionCheckSeconds;
        probe.connectTimeoutSeconds = connectionCheckSeconds;
        auto sending = platform::SendAndAwait(std::move(probe));
        std::shared_ptr<platform::HttpOperation> operation = co_await sending;
        // Any reply means the backend is there, an error status included.
        co_return operation->Status() > 0 ||
            operation->Outcome() == platform::HttpOutcome::Success ||
            operation->Outcome() == platform::HttpOutcome::ProtocolError;
    } catch (const std::exception& error) {
        Log::Warning(std::string("[MainMenuManager] Connection check failed: ") + error.what());
        co_return false;
    }
}

void MainMenuManager::SetupClickToStart() {
    if (titleConnectionStatusText) titleConnectionStatusText->SetText("Click to Start");
    if (!clickToStartButton) return;
    clickToStartButton->SetInteractable(true);
    // This runs again each time the logged-out state is shown. Without clearing, the handlers
    // would pile up and one click would start several sessions at once. It also drops listeners
    // added elsewhere.
    clickToStartButton->onClick.Clear();
    engine::Ref<MainMenuManager> self(this);
    clickToStartButton->onClick.Subscribe([self] {
        if (self) self->InitializeUserSession().Forget("[MainMenuManager] InitializeUserSession");
    });
}

void MainMenuManager::CloseLoadingScreen() {
    if (auto* overlay = Overlay()) overlay->Set(false);
}

engine::Task<void> MainMenuManager::InitializeUserSession() {
    engine::Ref<MainMenuManager> self(this);
    if (auto* overlay = Overlay()) overlay->FadeIn(0.15f, false, "Logging in...");
    // RunSessionStart turns its own standard exceptions into the logged-out state, so the overlay
    // is closed below on those paths too. When access is blocked, SetMainMenuActive is not reached
    // and that closing is what uncovers the warning.
    auto running = RunSessionStart();
    co_await running;
    if (self) CloseLoadingScreen();
}

engine::Task<void> MainMenuManager::RunSessionStart() {
    engine::Ref<MainMenuManager> self(this);
    bool failed = false;
    try {
        if (hosting::ZoovantaNetworkManager::IsLocalTestMode()) {
            Log::Info(
                "[MainMenuManager] Local Test Mode active. Bypassing user session "
                "initialization.");
            versionCheckPassed = true;
            auto home = SetMainMenuActive(true);
            co_await home;
            co_return;
        }
        if (loginButtonsContainer) loginButtonsContainer->SetActive(false);
        auto checking = CheckAppVersion();
        const bool blocked = co_await checking;
        if (!self) co_return;
        if (blocked) {
            // Back to the title, whose start button runs the session start again once the
            // block is over (also when the title was skipped on the way here).
            if (loginButtonsContainer) loginButtonsContainer->SetActive(true);
            SetupClickToStart();
            co_return;
        }
        versionCheckPassed = true;
        backend::Supabase* root = backend::Supabase::Instance();
        if (root == nullptr) throw std::runtime_error("No Supabase root exists");
        root->Auth().LoadSession();
        auto verifying = root->Auth().VerifySession();
        const bool verified = co_await verifying;
        if (!self) co_return;
        Log::Info("[MainMenuManager] Session verified: {}", TrueFalse(verified));
        root = backend::Supabase::Instance();
        const bool knowsUser = root != nullptr && root->Auth().CurrentUser().has_value();
        auto switching = SetMainMenuActive(verified || knowsUser);
        co_await switching;
    } catch (const std::exception& error) {
        Log::Error(std::string("[MainMenuManager] Exception during InitializeUserSession: ") +
                   error.what());
        failed = true;
    }
    if (failed && self) {
        auto loggedOut = SetMainMenuActive(false);
        co_await loggedOut;
    }
}

engine::Task<bool> MainMenuManager::CheckAppVersion() {
    engine::Ref<MainMenuManager> self(this);
    const std::string& current = platform::ApplicationVersion();
    // Access is blocked just when a readable file says so. A failed download, empty content, text
    // that is not an object or a thrown error all end in false, so trouble with the file does not
    // lock players out.
    try {
        Log::Info("[MainMenuManager] Checking app version. Current version: " + current);
        backend::Supabase* root = backend::Supabase::Instance();
        if (root == nullptr) throw std::runtime_error("No Supabase root exists");
        auto downloading = root->Storage().From("metadata").Download("versiondata");
        std::optional<std::string> bytes = co_await downloading;
        if (!self || !bytes || bytes->empty()) co_return false;
        std::optional<VersionConfig> config = VersionConfig::FromJsonText(*bytes);
        if (!config) co_return false;
        // Maintenance is tested before the version, so an outdated client is told about
        // maintenance first and not sent to update.
        if (config->underMaintenance) {
            Log::Warning(
                "[MainMenuManager] Server is currently under maintenance. Blocking access.");
            const std::string message =
                config->maintenanceMessage.empty()
                    ? "The game is currently under maintenance. Please try again later."
                    : config->maintenanceMessage;
            auto* front = sdui::WarningScreen::instance();
            // The throw lands in the handler below and the result is false: a player is not held
            // back without a message saying why.
            if (front == nullptr) throw std::runtime_error("No warning front exists");
            // Copied so that the click handler does not depend on this manager, which may be gone
            // when the button is pressed.
            std::string page = gameWebPageUrl;
            front->ShowWarning(
                message, [page] { platform::OpenURL(page); }, false, false);
            co_return true;
        }
        // A file that names no latest version asks for no update; without this test the text
        // comparison would find any current version different.
        if (config->latestVersion.empty()) co_return false;
        if (!IsVersionOutdated(current, config->latestVersion)) co_return false;
        const std::string store = config->playStoreUrl;
        Log::Warning("[MainMenuManager] Version mismatch. Current: " + current +
                     ", Latest: " + config->latestVersion + ". Redirecting to: " + store);
        auto* front = sdui::WarningScreen::instance();
        if (front == nullptr) throw std::runtime_error("No warning front exists");
        front->ShowWarning(
            "A new version (" + config->latestVersion +
                ") is available. Please update to continue.",
            [store] {
                if (!store.empty()) platform::OpenURL(store);
            },
            false, false);
        co_return true;
    } catch (const std::exception& error) {
        Log::Error(std::string("[MainMenuManager] Failed to check app version: ") + error.what());
    }
    co_return false;
}

// Compares numbers and not characters: "v1.9.0" against "1.10.0" becomes 1, 9, 0 against 1, 10, 0
// and is outdated, although "9" sorts after "1" as text.
bool MainMenuManager::IsVersionOutdated(const std::string& current, const std::string& latest) {
    auto mine = ReadVersion(NormaliseVersion(current));
    auto newest = ReadVersion(NormaliseVersion(latest));
    // If either text is unreadable, any difference in the raw texts counts as outdated, whichever
    // is newer: "1.0-beta" against "1.0" returns true.
    if (!mine || !newest) return current != latest;
    // A missing part counts lower than any present one: 1.2 is older than 1.2.0.
    auto padded = [](std::vector<int32_t> parts) {
        // Four is the most ReadVersion returns and its parts are never negative, so -1 is a filler
        // below them all. 1.2 becomes 1, 2, -1, -1 and sorts before 1, 2, 0, -1.
        parts.resize(4, -1);
        return parts;
    };
    return padded(*mine) < padded(*newest);
}

// ---- home screen, profile ----

engine::Task<void> MainMenuManager::SetMainMenuActive(bool active) {
    engine::Ref<MainMenuManager> self(this);
    if (!active) {
        // The three settings change together: alpha governs what is seen, the other two whether
        // the hidden panel still takes input or covers what lies beneath.
        if (homeUI) {
            homeUI->alpha = 0.0f;
            homeUI->interactable = false;
            homeUI->blocksRaycasts = false;
        }
        if (loginButtonsContainer) loginButtonsContainer->SetActive(true);
        // Showing the login screen starts its own check of the stored session, so whatever that
        // check must find has to be in place before this call; BindingAction relies on it.
        if (auto* login = LoginScreen::instance()) login->Set(true);
        SetupClickToStart();
        CloseLoadingScreen();
        co_return;
    }
    auto home = ShowHome();
    co_await home;
    if (self) CloseLoadingScreen();
}

engine::Task<void> MainMenuManager::ShowHome() {
    engine::Ref<MainMenuManager> self(this);
    try {
        // Awaited before the panel becomes visible, so the labels are filled when it appears.
        // LoadProfile handles its standard exceptions, so a failed read still leads to the home
        // screen.
        auto fetching = FetchUserProfile();
        co_await fetching;
        if (!self) co_return;
        if (auto& music = presentation::AudioBgmManager::m_instance) music->PlayAmbient();
        if (homeUI) {
            homeUI->alpha = 1.0f;
            homeUI->interactable = true;
            homeUI->blocksRaycasts = true;
        }
        if (auto* login = LoginScreen::instance()) login->Set(false);
        if (clickToStartButton) clickToStartButton->SetInteractable(false);
        // Shown once per run. The guest question waits for this warning's click so that the two
        // are not raised together; without a front, or on later visits, it is asked directly.
        if (!hasShownBetaWarning && versionCheckPassed) {
            hasShownBetaWarning = true;
            if (auto* front = sdui::WarningScreen::instance()) {
                front->ShowWarning(
                    "Welcome to Zoovanta beta test.",
                    [self] {
                        if (self) self->CheckGuestEmailBinding();
                    },
                    false, false);
            } else {
                CheckGuestEmailBinding();
            }
        } else {
            CheckGuestEmailBinding();
        }
    } catch (const std::exception& error) {
        Log::Error(std::string("[MainMenuManager] Showing the home screen failed: ") +
                   error.what());
    }
}

engine::Task<void> MainMenuManager::FetchUserProfile() {
    if (hosting::ZoovantaNetworkManager::IsLocalTestMode()) {
        if (usernameText) usernameText->SetText("Local Tester");
        if (trophiesText) trophiesText->SetText("1000");
        ProfileData local;
        local.username = "Local Tester";
        local.trophies = 1000;
        local.gems = 100;
        OnLocalProfileFetched().Invoke(local);
        co_return;
    }
    backend::Supabase* root = backend::Supabase::Instance();
    if (root == nullptr) co_return;
    if (HoldsBackendKey()) {
        Log::Info("[MainMenu] Service role key detected. Skipping profile fetch.");
        co_return;
    }
    if (!root->Auth().CurrentUser()) co_return;
    ForgetOtherPlayersProfile(root->Auth().CurrentUser()->id);
    auto loading = LoadProfile();
    co_await loading;
}

engine::Task<void> MainMenuManager::LoadProfile() {
    engine::Ref<MainMenuManager> self(this);
    try {
        backend::Supabase* root = backend::Supabase::Instance();
        // A copy, because the id is used again for the update after a wait, when the session's own
        // user may have changed.
        const backend::UserData user = *root->Auth().CurrentUser();
        auto reading = root->From("profiles").Eq("id", user.id).Single().Execute<ProfileData>();
        std::optional<ProfileData> row = co_await reading;
        // Without a row nothing is touched: the labels keep their text and a pending victory waits
        // for the next successful read.
        if (!self || !row) co_return;
        if (usernameText) usernameText->SetText(row->username);
        if (trophiesText) trophiesText->SetText(std::to_string(row->trophies));
        Log::Info("[MainMenu] Profile loaded: {} ({} trophies)", row->username, row->trophies);
        OnLocalProfileFetched().Invoke(*row);
        // A subscriber may have destroyed the menu during the event, so self is tested again
        // although nothing was awaited.
        if (!self) co_return;
        if (hasPendingVictory_) {
            const int32_t gain = pendingVictoryTrophyGain_;
            // Cleared before the feedback plays, so the same win is not celebrated again on the
            // next profile read.
            ClearPendingVictory();
            TriggerTrophyFeedback(gain);
        }
        // Guests never pass the name-choosing stage.
        if (SignedInAsGuest() && row->tutorial_stage == "set_username") {
            // The local row is changed as well, so the tutorial test below sees the new stage. If
            // the update throws, the handler is reached and that test is skipped.
            row->tutorial_stage = "completed";
            root = backend::Supabase::Instance();
            if (root == nullptr) throw std::runtime_error("No Supabase root exists");
            auto updating = root->From("profiles")
                                .Eq("id", user.id)
                                .Update(platform::Json{{"tutorial_stage", "completed"}});
            co_await updating;
            if (!self) co_return;
        }
        TutorialManager* tutorial = TutorialManager::Instance();
        // An empty stage counts as nothing to do, the same as "completed".
        if (tutorial != nullptr && !row->tutorial_stage.empty() &&
            row->tutorial_stage != "completed")
            tutorial->StartTutorialFlow(row->tutorial_stage);
    } catch (const std::exception& error) {
        Log::Error(std::string("[MainMenu] Error fetching profile: ") + error.what());
    }
}

void MainMenuManager::TriggerTrophyFeedback(int32_t gain) {
    // The template is instantiated when the scene supplies no feedback object, and the result is
    // kept for later gains. If that yields nothing either, the text pop and the sound below stand
    // in.
    if (!trophyFlyFeedback && !trophyFlyFeedbackTemplate.empty()) {
        engine::Transform& parent = homeUI ? homeUI->transform() : transform();
        if (auto* made = engine::Templates::Instantiate(trophyFlyFeedbackTemplate, &parent))
            trophyFlyFeedback = made->GetComponentInChildren<TrophyGainAnimation>(true);
    }
    if (trophyFlyFeedback) {
        trophyFlyFeedback->gameObject().SetActive(true);
        // The target may be null when there is no trophy text; the feedback is still played.
        ui::RectTransform* target =
            trophiesText ? trophiesText->gameObject().GetComponent<ui::RectTransform>() : nullptr;
        trophyFlyFeedback->PlayFeedback(gain, target, this);
        return;
    }
    if (trophiesText)
        StartCoroutine(PopScale(engine::Ref<engine::Transform>(&trophiesText->transform())));
    if (auto& sounds = presentation::AudioSfxManager::m_instance) sounds->OnPlayNewAudioClip("Win");
}

engine::Routine MainMenuManager::PopScale(engine::Ref<engine::Transform> t) {
    if (!t) co_return;
    constexpr float kDuration = 0.2f;
    const engine::Vec3 normal(1, 1, 1), popped(1.35f, 1.35f, 1.35f);
    // Two halves of 0.2 seconds each, up to 1.35 and back. In the first half, 0.1 seconds gives a
    // blend of 0.5 and a scale of 1.175.
    for (int half = 0; half < 2; ++half) {
        const engine::Vec3 from = half == 0 ? normal : popped;
        const engine::Vec3 to = half == 0 ? popped : normal;
        float elapsed = 0.0f;
        while (elapsed < kDuration) {
            // Tested on each frame because the text can be destroyed while the routine is
            // suspended.
            if (!t) co_return;
            const float blend = std::clamp(elapsed / kDuration, 0.0f, 1.0f);
            t->SetLocalScale(from + (to - from) * blend);
            elapsed += engine::Time::deltaTime();
            co_await engine::NextFrame{};
        }
    }
    // The last frame of a half has a blend below 1, so the exact normal size is set here;
    // otherwise the text would stay slightly enlarged.
    if (t) t->SetLocalScale(normal);
}

void MainMenuManager::ForgetOtherPlayersProfile(const std::string& userId) {
    if (userId == profileUserId_) return;
    // A failed read keeps what the texts show, which must then not be the last player's.
    profileUserId_ = userId;
    if (usernameText) usernameText->SetText("");
    if (trophiesText) trophiesText->SetText("");
    if (auto* tutorial = TutorialManager::Instance()) tutorial->ShowStagePrefab("");
    OnLocalProfileCleared().Invoke();
}

bool MainMenuManager::HoldsBackendKey() {
    backend::Supabase* root = backend::Supabase::Instance();
    if (root == nullptr || root->shortKeyPrefix.empty()) return false;
    const std::string token = root->Auth().GetAccessToken();
    return token != root->supabaseAnonKey && token.rfind(root->shortKeyPrefix, 0) == 0;
}

bool MainMenuManager::SignedInAsGuest() const {
    backend::Supabase* root = backend::Supabase::Instance();
    if (root == nullptr || !root->Auth().CurrentUser()) return false;
    // The "@" belongs to the suffix so that a longer domain merely ending in the guest domain does
    // not match. The size test below keeps the subtraction from wrapping.
    const std::string suffix = "@" + root->guestEmailDomain;
    const std::string& email = root->Auth().CurrentUser()->email;
    return email.size() >= suffix.size() &&
           email.compare(email.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void MainMenuManager::CheckGuestEmailBinding() {
    // Must come first: a true result also proves that the root exists, which the next line
    // dereferences.
    if (!SignedInAsGuest()) return;
    platform::Preferences& preferences = backend::Supabase::Instance()->Preferences();
    if (preferences.GetInt(backend::SupabaseAuth::kNewGuestCreatedKey) == 1) {
        // A guest just made is not asked; its 12 hours start now.
        preferences.DeleteKey(backend::SupabaseAuth::kNewGuestCreatedKey);
    } else {
        const std::string last = preferences.GetString("last_bind_email_prompt_time");
        if (!last.empty()) {
            // A prompt at 08:00 keeps this silent until 20:00. A stored time that cannot be read
            // counts as no earlier prompt.
            if (auto when = platform::ParseRoundTripUtc(last);
                when && platform::UtcNow() - *when < std::chrono::hours(12))
                return;
        }
        auto* front = sdui::WarningScreen::instance();
        // Returns before the time is stored, so a question that could not be shown is tried again
        // on the next visit.
        if (front == nullptr) return;
        engine::Ref<MainMenuManager> self(this);
        front->ShowWarning(
            "Bind an e-mail to your account for better security.",
            [self] {
                if (self) self->BindingAction().Forget("[MainMenuManager] Binding");
            },
            false, true);
    }
    // Stored when the question is raised and not when it is answered, so cancelling also starts
    // the 12 hours. The save also makes the key removal above lasting.
    preferences.SetString("last_bind_email_prompt_time",
                          platform::FormatRoundTripUtc(platform::UtcNow()));
    preferences.Save();
}

engine::Task<void> MainMenuManager::BindingAction() {
    // The form is queued before the logged-out state starts the login screen's session check,
    // which finds the guest still signed in and must see the binding form waiting, however
    // fast the backend answers.
    if (auto* login = LoginScreen::instance()) {
        login->ShowSDUIRegisterFormPopup();
        login->isBindingGuest = true;
    }
    auto loggedOut = SetMainMenuActive(false);
    co_await loggedOut;
}

}  // namespace zoo::frontend
