#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/async_operation.h"
#include "engine/component.h"
#include "engine/guid.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/task.h"
#include "platform/json_util.h"

namespace zoo::hosting {

/// The server's room pool: loads rooms of the game scene in batches, binds each new room id
/// once its scene has loaded, registers the batch with the room store, and adds five rooms
/// whenever the store reports two or fewer open. Also loads the one unregistered room of local
/// test mode.
class Matchmaker : public engine::Component {
  public:
    static constexpr int32_t kBatchSize = 5;
    static constexpr int32_t kLowWaterMark = 2;

    /// The pool of this process; made on first use when none exists.
    static Matchmaker& Instance();

    /// Loads `count` rooms of `sceneName` and registers them under `hostIp` with the public port.
    void CreateMatchBatch(const std::string& sceneName, const std::string& hostIp, int32_t count);
    /// Loads one room with this id and registers nothing.
    void CreateLocalDebugMatch(const std::string& sceneName, const engine::Guid& matchId);
    /// The top-up check; started, not awaited, after every admission.
    engine::Task<void> CheckAndReplenishRooms();
    /// Sends the pending rows. Rows the store refuses stay pending and go out again with the
    /// next heartbeat.
    engine::Task<void> SubmitBatch();
    /// The heartbeat's chance to register rows an earlier batch failed to register.
    void ResubmitPendingRows();
    /// For a server that is shutting down: no more rooms, rows not yet sent are dropped (the
    /// store never heard of them) and a batch refused from now on is not kept for a resend.
    void StopAddingRooms();
    /// Rooms made whose scene has not bound its id yet.
    size_t roomsLoading() const { return _loading.size(); }

    /// The host with the public port, as written into a room row.
    static std::string FormatIpWithPort(const std::string& ip);

    size_t pendingRowCount() const { return _pendingMatches.size(); }
    /// False from the room's creation until the store has accepted its row (pending or in flight).
    bool IsRegistered(const std::string& roomId) const { return !_unregistered.contains(roomId); }
    const std::string& cachedSceneName() const { return _cachedSceneName; }
    const std::string& cachedHostIp() const { return _cachedHostIp; }

    void Awake() override;
    void OnDestroy() override;

  private:
    engine::Routine WaitForSceneLoad(engine::AsyncOperation op, engine::Guid matchId);

    std::vector<platform::Json> _pendingMatches;
    std::set<std::string> _unregistered;
    std::set<engine::Guid> _loading;
    bool _stopped = false;
    std::string _cachedSceneName;
    std::string _cachedHostIp;
    bool _isCheckingPool = false;
    static inline engine::Ref<Matchmaker> _instance;
};

}  // namespace zoo::hosting
