#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace zoo::match {

class PlayerAPI;

/// Calls from the match into layers above it (presentation, hosting, bots). Each is registered by
/// its owner at start-up; an unregistered hook does nothing, so a server-only build links none of
/// those layers.
struct MatchHooks {
    // Hosting: `ZoovantaNetworkManager.IsLocalTestMode` and the client's expected-disconnect flag.
    static inline std::function<bool()> isLocalTestMode;
    static inline std::function<void()> setExpectingDisconnect;

    // Bots: adds a `BotController` to the state object and runs `BotController.Setup(api, uuid)`.
    static inline std::function<void(PlayerAPI& api, const std::string& uuid)> addBotController;

    // Presentation (client side).
    static inline std::function<void()> hideLoadingScreen;  // LoadingScreen.instance.Set(false)
    static inline std::function<void(float, bool, const std::string&)>
        fadeInLoadingScreen;                                    // LoadingScreen.FadeIn
    static inline std::function<void()> showStartingCountdown;  // StartingCountdownUI.ShowCountdown
    static inline std::function<void()> playActionMusic;        // AudioBgmManager.PlayAction
    static inline std::function<void(int32_t, int32_t, int32_t)> showEndGame;  // EndGameUI.Show
    static inline std::function<void(const std::string&)>
        playSfxKey;  // AudioSfxManager.OnPlayNewAudioClip
    static inline std::function<void(const std::string&)>
        playSfxClip2D;  // AudioSfxManager 2D clip by name
    static inline std::function<void(int32_t, const std::string&)>
        receiveEmote;  // EmoteManager.ReceiveEmote

    static bool IsLocalTestMode() { return isLocalTestMode && isLocalTestMode(); }
    template <class F, class... A>
    static void Call(const F& hook, A&&... args) {
        if (hook) hook(std::forward<A>(args)...);
    }
};

}  // namespace zoo::match
