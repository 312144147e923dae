#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/guid.h"
#include "engine/object.h"
#include "engine/task.h"
#include "match/work_in_flight.h"

namespace zoo::engine {
class GameObject;
}
namespace zoo::net {
struct CloseStatus;
}

namespace zoo::match {

/// One match room: the joins, the start on the second join, a returning player, the reset
/// when a player leaves before the start, the poll for assigned players who never arrive, the
/// room's own physics steps, and at the end the room-store release and the scene's unload.
class MatchManager : public engine::Component {
  public:
    static constexpr float kPhysicsStep = 0.05f;
    static constexpr float kPollInterval = 3.0f;
    static constexpr float kMissingTimeout = 25.0f;
    /// Wall-clock wait between the clients' end call and the room's release and unload.
    static constexpr int kUnloadDelayMs = 2000;

    /// A room's row as "get_room_status" returns it.
    struct ServerRowData {
        std::optional<std::string> PLAYER1;
        std::optional<std::string> PLAYER2;
        std::optional<std::string> STATE;
        /// Reads upper- or lower-case keys; nullopt when the text is not a JSON object.
        static std::optional<ServerRowData> Parse(const std::string& text);
    };

    /// Every bound room of the process.
    static std::unordered_map<engine::Guid, engine::Ref<MatchManager>>& ActiveMatches();

    std::string matchID;
    engine::Event<> onBothPlayersJoined;
    engine::Event<const std::string&> onPlayerReconnected;
    int32_t playerCount = 0;
    bool started = false;
    std::vector<std::string> joinedPlayerUuids;
    float physicsTimeAccumulator = 0.0f;
    std::map<std::string, float> playerMissingTimers;

    engine::Guid GetMatchGUID() const;
    bool HasStarted() const { return started; }
    /// The user has joined this room (its match, once started).
    bool HasJoined(const std::string& uuid) const;
    void SetMatchGUID(const engine::Guid& guid);
    void AssignNetworkMatch(engine::GameObject& target) const;

    /// Seats a user. A user who already has a connection in this room (a phone that reconnected
    /// before the server saw its old socket die) keeps only the newest one: the older ones are
    /// closed, and their later leaves are not counted as the player leaving.
    bool AddPlayer(const std::string& uuid);
    void RemovePlayer();
    void RestartMatch();
    engine::Task<void> ClearPlayerSlot();
    engine::Task<std::optional<ServerRowData>> FetchServerRow();
    engine::Task<void> UpdatePlayerSlots(std::optional<std::string> p1,
                                         std::optional<std::string> p2);
    /// The end of the room's match (detached by its caller).
    engine::Task<void> EndGame();
    /// For a server that is shutting down: a room that holds no running match closes its
    /// connections (1001), leaves `ActiveMatches`, has its record deleted from the store (the
    /// release of a match's end) and unloads its scene.
    void ReleaseWithoutMatch();
    /// Deletes the room's record from the store ("end_match"), retried; the release of a
    /// match's end and of `ReleaseWithoutMatch`.
    static engine::Task<void> ReleaseFromStore(std::string id);
    /// Releases not ended yet, by room id.
    static WorkInFlight& ReleasesInFlight();

    /// Starts loading the scene additively with a physics scene of its own; returns no room.
    static void CreateMatch(const std::string& sceneName);

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void OnDestroy() override;

  private:
    engine::Routine StuckPlayerPoll();
    void CloseOlderConnections(const std::string& uuid);
    /// Closes every connection whose player object lies in this room.
    void CloseConnectionsInRoom(const net::CloseStatus& status);
    bool pollRunning_ = false;
    /// Released for the server's shutdown: its poll seats and resets nothing more.
    bool released_ = false;
    /// Leaves still to come from connections this room closed as superseded.
    int32_t supersededLeaves_ = 0;
};

}  // namespace zoo::match
