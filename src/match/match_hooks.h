#pragma once

#include <cstdint>
#include <string>

namespace zoo::engine {
class GameObject;
}

namespace zoo::match {

class AnimalEntity;
class Milk;
class PlayerAPI;
struct EffectTemplateData;
struct UnitTemplateData;

/// What the match asks of the hosting layer. The hosting layer registers one at start-up; until
/// then (and on a bare test server) the defaults below apply.
class MatchHosting {
  public:
    virtual ~MatchHosting() = default;
    /// `ZoovantaNetworkManager.IsLocalTestMode`.
    virtual bool IsLocalTestMode() const { return false; }
    /// The client's expected-disconnect flag, set before the client closes its own connection.
    virtual void SetExpectingDisconnect() {}
    /// Seats a bot on a player state the rules just created for a "bot_" id (adds a
    /// `BotController` and runs its `Setup(api, uuid)`); without bots nothing plays that seat.
    virtual void SeatBot(PlayerAPI& api, const std::string& uuid) {
        (void)api;
        (void)uuid;
    }
    /// Whether the room store has accepted the room's row; until then reading it can only fail.
    virtual bool IsRoomRegistered(const std::string& roomId) const {
        (void)roomId;
        return true;
    }
};

/// What the match's client-side handlers ask of the match presentation. A server registers none,
/// so every call does nothing there.
class MatchPresentation {
  public:
    virtual ~MatchPresentation() = default;
    /// `LoadingScreen.instance.Set(false)`.
    virtual void HideLoadingScreen() {}
    /// `LoadingScreen.FadeIn(duration, showCancel, message)`.
    virtual void FadeInLoadingScreen(float duration, bool showCancel, const std::string& message) {
        (void)duration;
        (void)showCancel;
        (void)message;
    }
    /// `StartingCountdownUI.ShowCountdown()`.
    virtual void ShowStartingCountdown() {}
    /// `AudioBgmManager.PlayAction()`.
    virtual void PlayActionMusic() {}
    /// `EndGameUI.Show(winnerTeam, winnerTrophyChange, loserTrophyChange)`.
    virtual void ShowEndGame(int32_t winnerTeam, int32_t winnerTrophyChange,
                             int32_t loserTrophyChange) {
        (void)winnerTeam;
        (void)winnerTrophyChange;
        (void)loserTrophyChange;
    }
    /// `AudioSfxManager.OnPlayNewAudioClip(key)`.
    virtual void PlaySfxKey(const std::string& key) { (void)key; }
    /// The sound-effect player's 2D clip by name (a unit's own deploy sound).
    virtual void PlaySfxClip2D(const std::string& clip) { (void)clip; }
    /// `EmoteManager.Instance.ReceiveEmote(team, emote)`.
    virtual void ReceiveEmote(int32_t team, const std::string& emote) {
        (void)team;
        (void)emote;
    }

    // The templates' drawing. Each runs while a copy of the template is built, after the match's
    // own components are on it (so it may fill their view fields); hooks run after it returns.
    /// A unit template: pictures, power label, progress bar, burst, animation player, the
    /// names of the client-side buff effect templates.
    virtual void BuildUnitView(engine::GameObject& root, AnimalEntity& unit,
                               const UnitTemplateData& data) {
        (void)root;
        (void)unit;
        (void)data;
    }
    /// The milk pickup template: its picture, badge and gain label.
    virtual void BuildPickupView(engine::GameObject& root, Milk& milk) {
        (void)root;
        (void)milk;
    }
    /// A server-placed effect template (the puff where a unit dies).
    virtual void BuildEffectView(engine::GameObject& root, const EffectTemplateData& data) {
        (void)root;
        (void)data;
    }
};

/// Where the match finds the layers above it. Registration does not take ownership: the
/// registered object must outlive its registration (`Reset` or a new registration ends it).
class MatchHooks {
  public:
    static void Register(MatchHosting& hosting) { hosting_ = &hosting; }
    static void Register(MatchPresentation& presentation) { presentation_ = &presentation; }
    /// Back to the defaults (nothing registered), as at process start.
    static void Reset() {
        hosting_ = nullptr;
        presentation_ = nullptr;
    }

    static MatchHosting& Hosting() { return hosting_ != nullptr ? *hosting_ : kNoHosting; }
    static MatchPresentation& Presentation() {
        return presentation_ != nullptr ? *presentation_ : kNoPresentation;
    }
    static bool IsLocalTestMode() { return Hosting().IsLocalTestMode(); }

  private:
    static inline MatchHosting* hosting_ = nullptr;
    static inline MatchPresentation* presentation_ = nullptr;
    static inline MatchHosting kNoHosting;
    static inline MatchPresentation kNoPresentation;
};

}  // namespace zoo::match
