#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/task.h"
#include "engine/vec.h"
#include "match/match_analytics.h"
#include "match/scene_index.h"
#include "match/work_in_flight.h"
#include "net/network_behaviour.h"
#include "platform/json_util.h"

namespace zoo::engine {
class Scene;
}
namespace zoo::net {
class NetworkConnectionToClient;
}

namespace zoo::match {

class MatchManager;
class PlayerAPI;

/// The rules of one match room: creates the players' state objects when both have joined,
/// activates the match 5.5 s later, runs the regulation timer and overtime, declares the
/// winner with the trophy changes and asks the room to end 9.5 s after the result.
class GameManager : public net::NetworkBehaviour {
  public:
    static constexpr float kActivationDelay = 5.5f;
    static constexpr float kEndDelay = 9.5f;
    /// Overtime costs both players one life per this many seconds.
    static constexpr float kOvertimeLifeInterval = 1.0f;
    static constexpr const char* kAnalyticsBucket = "match-analytics";

    /// The part of a `profiles` row the results recording reads.
    struct GameManagerProfileData {
        int32_t trophies = 0;
        static GameManagerProfileData FromJson(const platform::Json& json);
    };

    /// A declared result as the rules hand it to the recording.
    struct MatchResult {
        std::string matchUuid;
        std::optional<std::string> winnerUuid;
        std::optional<std::string> loserUuid;
        int32_t winnerLives = 0;
        int32_t winnerTrophyChange = 0;
        int32_t loserTrophyChange = 0;
        /// The whole record as one JSON line, for an operator to replay what was not written.
        std::string Text() const;
    };
    /// Raised on the server for every declared result, before the recording starts.
    static engine::Event<const MatchResult&>& OnMatchResult();
    /// Recordings not ended yet, by room id, each with its whole record (`MatchResult::Text`).
    static WorkInFlight& RecordingsInFlight();
    /// Analytics uploads not ended yet, by room id, each with its file name.
    static WorkInFlight& UploadsInFlight();
    /// Has a `profiles` row: not empty, not a bot, not a local test player.
    static bool IsHumanPlayer(const std::optional<std::string>& uuid);

    GameManager();
    ~GameManager() override;

    engine::Ref<MatchManager> matchManager;
    /// Template name of a player's state object.
    std::string playerAPI;
    /// Sent only when its whole second changes: the clock shows whole seconds.
    SyncVar<float> matchTimer{this, "matchTimer", 180.0f, &WholeSecondChanged};
    SyncVar<bool> isOvertime{this, "isOvertime", false};
    SyncVar<bool> isMatchEnded{this, "isMatchEnded", false};

    static const std::vector<GameManager*>& Instances();
    static GameManager* GetInstance(const engine::Scene* scene);
    /// The same, remembered in `link` for the callers that ask every frame.
    using Link = SceneLookupCache<const engine::Scene*, GameManager*>;
    static GameManager* GetInstance(const engine::Scene* scene, Link& link);
    /// The match is running: from 5.5 s after both players joined until the result (server).
    bool GetIsMatchActive() const { return matchActive; }
    /// The team that lost lives first in regulation time; -1 while none has.
    int32_t FirstDamageTeam() const { return firstDamageTeam; }
    /// The match's analytics record (server), from the both-joined moment; null before.
    const MatchAnalytics* Analytics() const { return analytics.get(); }

    void RecordReceive(int32_t team, int32_t animalId, int32_t slot);
    void RecordMerge(int32_t team, int32_t slot1, int32_t slot2);
    void RecordDeploy(int32_t team, int32_t slotIndex, engine::Vec2Int pos);
    void RecordShovel(int32_t team, engine::Vec2Int pos);
    void RecordEmote(int32_t team, const std::optional<std::string>& emoteName);

    void DeclareWinner(PlayerAPI* p0, PlayerAPI* p1, bool p0KnockedOut, bool p1KnockedOut);
    /// Results recording (detached); fills the human players' trophy rows and the match row.
    void RecordMatchInDatabase(const std::string& matchUuid,
                               const std::optional<std::string>& winnerUuid,
                               const std::optional<std::string>& loserUuid, int32_t winnerLives,
                               int32_t winnerTrophyChange, int32_t loserTrophyChange);
    /// Analytics upload (detached).
    void UploadAnalyticsAsync(const std::string& matchUuid);

    /// Trophy magnitudes of a win, from the winner's remaining lives.
    static int32_t WinnerTrophyChange(int32_t winnerLives);
    static bool WholeSecondChanged(const float& held, const float& next);
    static int32_t LoserTrophyChange(int32_t winnerLives);

    // Server-to-client calls.
    void RpcOnBothPlayersJoined();
    void RpcMatchEnded();
    void RpcDeclareWinner(int32_t winnerTeam, int32_t winnerTrophyChange,
                          int32_t loserTrophyChange);
    void TargetOnPlayerReconnected(net::NetworkConnectionToClient* target);
    static void RegisterNetworkCalls();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void OnBothPlayersJoined();
    void OnPlayerReconnected(const std::string& uuid);
    engine::Routine ActivateAfterDelay();
    engine::Routine EndAfterDelay();
    bool IsSpawnedOnServer() const;
    std::string RoomIdText() const;
    void ClientBothPlayersJoined();
    void ClientMatchEnded();
    void ClientDeclareWinner(int32_t winnerTeam, int32_t winnerTrophyChange,
                             int32_t loserTrophyChange);
    void ClientPlayerReconnected();
    static engine::Task<void> RecordMatch(MatchResult result);
    static engine::Task<void> UploadAnalytics(engine::Ref<GameManager> self, std::string matchUuid,
                                              MatchAnalytics snapshot);
    static SceneIndex<GameManager, const engine::Scene*>& Registry();

    bool matchActive = false;
    double overtimeAccumulator = 0.0;
    /// Regulation time left in double precision; `matchTimer` shows it.
    double timeLeft_ = 0.0;
    float shownTimer_ = -1.0f;
    int32_t firstDamageTeam = -1;
    /// Each team's lives at the previous active frame, none before the first.
    std::array<std::optional<int32_t>, 2> lastLives;
    std::unique_ptr<MatchAnalytics> analytics;
    engine::EventToken joinedToken_ = 0;
    engine::EventToken reconnectToken_ = 0;
    /// The two players the rules last found, kept while the player registry is unchanged.
    struct Players {
        PlayerAPI* team0 = nullptr;
        PlayerAPI* team1 = nullptr;
    };
    SceneLookupCache<const engine::Scene*, Players> playersLink_;
};

}  // namespace zoo::match
