#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "match/scene_index.h"

namespace zoo::match {
class GameManager;
class PlayerAPI;
}  // namespace zoo::match

namespace zoo::bots {

class BotBehavior;
class BotEventAnalyzer;

/// Seats a bot on a player-state object of a room (server only): picks the strategy from the
/// player id, names the player, and thinks every 1 to 2 seconds of game time while the match is
/// live. It acts only through the player state's deploy and merge operations.
class BotController : public engine::Component {
  public:
    static constexpr std::array<const char*, 2> KnownBotTypes{"sheepCapybara", "cowChic"};

    BotController();
    ~BotController() override;

    engine::Ref<match::PlayerAPI> playerAPI;
    std::string botId;
    std::unique_ptr<BotBehavior> behavior;
    std::unique_ptr<BotEventAnalyzer> analyzer;
    bool isInitialized = false;

    /// Adds a controller to the bot's player state and sets it up: what the hosting layer's
    /// `MatchHosting::SeatBot` does for every "bot_" player the room rules create.
    static BotController* Seat(match::PlayerAPI& api, const std::string& uuid);

    void Setup(match::PlayerAPI& api, const std::string& uuid);
    /// The rules of this controller's room, or null.
    match::GameManager* GetGameManager() const;
    engine::Routine BotLoopRoutine();

    void Start() override;
    void OnDestroy() override;

  private:
    bool MatchLive(const engine::Ref<match::GameManager>& rules) const;
    mutable match::SceneLookupCache<const engine::Scene*, match::GameManager*> rulesLink_;
};

}  // namespace zoo::bots
