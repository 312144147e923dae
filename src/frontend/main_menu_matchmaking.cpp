// Matchmaking of the main menu: "join-queue", the server address and the hand-over of the room
// id to the game scene.
#include <exception>

#include "backend/supabase.h"
#include "backend/supabase_auth.h"
#include "backend/supabase_functions.h"
#include "engine/guid.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "frontend/main_menu_manager.h"
#include "frontend/server_address.h"
#include "hosting/dedicated_server.h"
#include "hosting/supabase_authenticator.h"
#include "hosting/zoovanta_network_manager.h"
#include "match/match_manager.h"
#include "presentation/loading_screen.h"
#include "sdui/warning_screen.h"

namespace zoo::frontend {

using engine::Log;
using Network = hosting::ZoovantaNetworkManager;

namespace {

void HideOverlay() {
    if (auto* overlay = presentation::LoadingScreen::instance()) overlay->Set(false);
}

void ShowWarning(const std::string& text) {
    if (auto* front = sdui::WarningScreen::instance()) front->ShowWarning(text);
}

/// The one pending hand-over: a newer request's replaces it.
engine::EventToken& PendingHandOver() {
    // Function-local static, so the token belongs to no particular manager: one created for a
    // later menu can still drop the hand-over left by an earlier one. Zero means nothing is
    // pending.
    static engine::EventToken token = 0;
    return token;
}

match::MatchManager* LoadedRoom() {
    return engine::FindObjectOfType<match::MatchManager>();
}

}  // namespace

// The token decides the role: a backend key starts the server, anything else starts the client
// task. That task is not awaited here, so InitClient reports its own failures.
void MainMenuManager::StartMatchMaking() {
    if (HoldsBackendKey())
        hosting::InitServer();
    else
        InitClient().Forget("[Matchmaking] InitClient");
}

void MainMenuManager::HandRoomIdToGameScene(const std::string& roomId) {
    // The parse result is dereferenced untested, so callers must pass a valid id; InitClient
    // checks the matchId before calling.
    const engine::Guid id = *engine::Guid::TryParse(roomId);
    auto& pending = PendingHandOver();
    // The older subscription goes first, even when a room is already loaded. Otherwise the next
    // scene load would overwrite the new id with the old one.
    if (pending != 0) {
        engine::SceneManager::sceneLoaded().Unsubscribe(pending);
        pending = 0;
    }
    if (auto* room = LoadedRoom()) {
        room->SetMatchGUID(id);
        return;
    }
    // The id is captured by value because the handler runs after the caller's string may be gone.
    pending =
        engine::SceneManager::sceneLoaded().Subscribe([id](engine::Scene&, engine::LoadSceneMode) {
            auto* room = LoadedRoom();
            // A scene without a room leaves the subscription in place, so the id waits for the
            // next load.
            if (room == nullptr) return;
            room->SetMatchGUID(id);
            // The token is read through the static because it does not exist yet when the lambda
            // is made. Nothing captured is used from here on.
            engine::SceneManager::sceneLoaded().Unsubscribe(PendingHandOver());
            PendingHandOver() = 0;
        });
}

engine::Task<void> MainMenuManager::InitClient() {
    // The manager can be destroyed while join-queue is in flight, so this reference must be tested
    // after the await before any member is read.
    engine::Ref<MainMenuManager> self(this);
    // Local mode skips the queue: it sets no request id and shows no overlay.
    if (Network::IsLocalTestMode()) {
        Log::Info("[Matchmaking] Local test mode: connecting to the local machine.");
        HandRoomIdToGameScene(hosting::SupabaseAuthenticator::kLocalRoomId);
        if (auto* manager = engine::FindObjectOfType<Network>()) {
            Network::IsExpectingDisconnect = false;
            manager->ConnectAsClient();
        }
        co_return;
    }
    // The id stays set after StartClient too, so further presses are ignored until a cancel, a
    // disconnect, a failure or ClearMatchmakingRequest empties it.
    if (!_currentMatchmakingRequestId.empty()) {
        Log::Warning("[Matchmaking] Already matchmaking, ignoring request.");
        co_return;
    }
    // The local copy lets this call recognise itself after the await. If request A is canceled and
    // B started, A's reply finds B in the member and stops.
    const std::string requestId = engine::Guid::NewGuid().ToString();
    _currentMatchmakingRequestId = requestId;
    if (auto* overlay = presentation::LoadingScreen::instance()) overlay->Set(true);
    try {
        backend::Supabase* root = backend::Supabase::Instance();
        if (root == nullptr) throw std::runtime_error("No Supabase root exists");
        auto joining = root->Functions().Invoke("join-queue");
        backend::SupabaseResponse<> reply = co_await joining;
        if (!self) co_return;
        if (_currentMatchmakingRequestId != requestId) {
            Log::Info(
                "[Matchmaking] Request was canceled or superseded during join-queue. Aborting.");
            // An empty member means a cancel with no successor. Otherwise the overlay belongs to
            // the newer request and must stay.
            if (_currentMatchmakingRequestId.empty()) HideOverlay();
            co_return;
        }
        if (!reply.Success()) {
            _currentMatchmakingRequestId.clear();
            HideOverlay();
            ShowWarning(reply.Error);
            co_return;
        }
        // The reply's text stays out of the message: a parse error would quote it.
        std::optional<platform::TextMap> map = platform::ReadTextMap(reply.Result);
        if (!map) throw std::runtime_error("The join-queue reply is not a JSON object of texts");
        // A successful call can still carry a refusal, so this is tested before the fields a match
        // needs.
        if (auto error = map->find("error"); error != map->end()) {
            _currentMatchmakingRequestId.clear();
            HideOverlay();
            ShowWarning(error->second);
            Log::Error("[Matchmaking] " + error->second);
            co_return;
        }
        auto matchId = map->find("matchId");
        if (matchId == map->end()) throw std::runtime_error("The join-queue reply has no matchId");
        if (!engine::Guid::TryParse(matchId->second))
            throw std::runtime_error("The join-queue reply's matchId is not a room id");
        // The flag changes the log only; a reconnect joins the same way. Lowercasing makes "True"
        // match, and the unsigned char cast keeps std::tolower defined for negative chars.
        if (auto reconnect = map->find("reconnect"); reconnect != map->end()) {
            std::string value = reconnect->second;
            for (char& c : value)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (value == "true") Log::Info("[Matchmaking] Reconnecting to existing match...");
        }
        auto ip = map->find("ip");
        if (ip == map->end()) throw std::runtime_error("The join-queue reply has no ip");
        // Done before StartClient, so the subscription already exists when the game scene loads.
        HandRoomIdToGameScene(matchId->second);
        auto* manager = engine::FindObjectOfType<Network>();
        if (manager == nullptr) throw std::runtime_error("No ZoovantaNetworkManager found");
        ApplyServerAddress(ip->second, gameServerHostMarker, manager->networkAddress,
                           manager->transport);
        // A cancel before this point may have marked a disconnect that never came.
        Network::IsExpectingDisconnect = false;
        manager->StartClient();
        Log::Info("[Matchmaking] Joining server at " + manager->networkAddress +
                  " (match ID: " + matchId->second + ")");
    } catch (const std::exception& error) {
        // A failure resets only its own request, never the id or overlay of a newer one. It is
        // logged without a warning to the player.
        if (self && _currentMatchmakingRequestId == requestId) {
            _currentMatchmakingRequestId.clear();
            HideOverlay();
        }
        Log::Error(std::string("[Matchmaking] ") + error.what());
    }
}

void MainMenuManager::CancelMatchmaking() {
    // This is what stops a join-queue call in flight: on resuming, InitClient sees a different id
    // and returns.
    _currentMatchmakingRequestId.clear();
    auto* manager = engine::FindObjectOfType<Network>();
    // Only a running client will report the disconnect that consumes the flag.
    if (manager != nullptr && manager->client().isActive()) {
        // Set before StopClient, so the flag is in place whenever the disconnect is reported.
        Network::IsExpectingDisconnect = true;
        manager->StopClient();
    }
    HideOverlay();
    SetMainMenuActive(true).Forget("[MainMenuManager] SetMainMenuActive");
    Log::Info("[Matchmaking] Matchmaking canceled by user.");
}

// Leaves the client and the overlay alone; a join-queue call still in flight hides the overlay
// itself when it finds the id empty.
void MainMenuManager::ClearMatchmakingRequest() {
    _currentMatchmakingRequestId.clear();
}

// Emptying the id lets the player queue again. The overlay goes in both cases, the warning appears
// only for a disconnect nobody asked for.
void MainMenuManager::HandleClientDisconnected(bool wasExpecting) {
    _currentMatchmakingRequestId.clear();
    if (!wasExpecting) ShowWarning("Disconnected from match.");
    HideOverlay();
}

}  // namespace zoo::frontend
