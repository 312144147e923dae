/*
 * Collects a match's events on the server and stores them as one gzipped JSON file per match. The
 * Record methods append to analytics while the match runs, each under its own event number and
 * stamped with matchTimer. UploadAnalyticsAsync then copies the record into the UploadAnalytics
 * coroutine, which runs on after the call returns and repeats UploadOnce through RetryWrite. All
 * attempts share one copy of the record, which is also what gets logged if the upload fails.
 */
#include "match/game_manager.h"

#include <memory>
#include <stdexcept>

#include "backend/supabase.h"
#include "backend/supabase_storage.h"
#include "backend/write_retry.h"
#include "engine/log.h"
#include "engine/net_roles.h"
#include "match/match_hooks.h"

namespace zoo::match {

WorkInFlight& GameManager::UploadsInFlight() {
    // One list for the whole process, shared by all matches, so it outlasts the GameManager whose
    // upload it names.
    static WorkInFlight work;
    return work;
}

void GameManager::UploadAnalyticsAsync(const std::string& matchUuid) {
    if (!analytics) return;
    // The record goes in by value and the manager as a Ref that may turn null, so the upload can
    // finish after the room is gone.
    UploadAnalytics(engine::Ref<GameManager>(this), matchUuid, *analytics)
        .Forget("[Analytics] UploadAnalyticsAsync");
}

namespace {

/// One attempt: the bucket (its creation fails once it exists, and the upload goes on
/// regardless), then the file with the record as it is now.
engine::Task<backend::WriteAttempt> UploadOnce(engine::Ref<GameManager> self, std::string fileName,
                                               std::shared_ptr<MatchAnalytics> snapshot) {
    backend::Supabase* root = backend::Supabase::Instance();
    if (root == nullptr) throw std::runtime_error("No Supabase instance available");
    auto creating = root->Storage().CreateBucket(GameManager::kAnalyticsBucket, true);
    co_await creating;
    // Events recorded meanwhile belong in the file; the snapshot covers an unloaded room.
    if (GameManager* gm = self.get(); gm != nullptr && gm->Analytics())
        *snapshot = *gm->Analytics();
    // Compressed anew on each attempt, after the refresh above, so a retry also carries events
    // recorded since the last one.
    const std::string bytes = snapshot->Compress();
    engine::Log::Info("[Analytics] Serialized and compressed analytics to GZIP format ({} bytes)",
                      bytes.size());
    auto uploading = root->Storage()
                         .From(GameManager::kAnalyticsBucket)
                         .Upload(fileName, bytes, "application/gzip", true);
    if (!co_await uploading) co_return backend::WriteAttempt::Failed("the file was not stored");
    co_return backend::WriteAttempt::Done();
}

}  // namespace

engine::Task<void> GameManager::UploadAnalytics(engine::Ref<GameManager> self,
                                                std::string matchUuid, MatchAnalytics snapshot) {
    // Returns before the upload is listed, so local test mode never shows as work in flight.
    if (MatchHooks::IsLocalTestMode()) {
        engine::Log::Info("[Analytics] Local Test Mode: Skipping upload. Payload:\n" +
                          snapshot.Serialize());
        co_return;
    }
    const std::string fileName = matchUuid + ".json.gz";
    // Held as a local until the coroutine ends, which keeps the upload listed through all retries
    // and while a failure is logged.
    const WorkInFlight::Entry listed = UploadsInFlight().Add(matchUuid, fileName);
    try {
        // Shared with the attempts, which write their refreshed record into it. The failure log
        // below therefore prints the latest state, not the one from the start.
        auto record = std::make_shared<MatchAnalytics>(std::move(snapshot));
        // The lambda captures by value because attempts run after this coroutine has suspended. It
        // ignores the attempt number, so each try writes to the same file name.
        auto uploading = backend::RetryWrite(
            "[Analytics] Upload of " + fileName,
            [self, fileName, record](int) { return UploadOnce(self, fileName, record); });
        backend::WriteAttempt uploaded = co_await uploading;
        if (uploaded.done) {
            engine::Log::Info(
                "[Analytics] Successfully uploaded match analytics payload to match-analytics "
                "bucket as " +
                fileName);
        } else {
            engine::Log::Error("[Analytics] Failed to upload match analytics payload to bucket.");
            // The record itself, for an operator to upload by hand.
            engine::Log::Error("[Analytics] The record of " + fileName + ", to upload by hand (" +
                               uploaded.reason + "): " + record->Serialize());
        }
    } catch (const std::exception& ex) {
        // The task was started without anyone awaiting it, so the exception is logged here and
        // goes no further.
        engine::Log::Error(
            std::string("[Analytics] Failed to serialize or upload match analytics: ") + ex.what());
    }
}

namespace {
bool AnalyticsGuard(const char* signature) {
    return engine::ServerOnlyGuard::Check(signature);
}
}  // namespace

void GameManager::RecordReceive(int32_t team, int32_t animalId, int32_t slot) {
    // The guard stands first in the condition, so a call off the server reaches it even when there
    // is no record.
    if (!AnalyticsGuard("void GameManager::RecordReceive(int, int, int)") || !analytics) return;
    analytics->AddEvent(0, matchTimer, team, animalId, slot);
}

void GameManager::RecordMerge(int32_t team, int32_t slot1, int32_t slot2) {
    if (!AnalyticsGuard("void GameManager::RecordMerge(int, int, int)") || !analytics) return;
    analytics->AddEvent(1, matchTimer, team, slot1, slot2);
}

void GameManager::RecordDeploy(int32_t team, int32_t slotIndex, engine::Vec2Int pos) {
    if (!AnalyticsGuard("void GameManager::RecordDeploy(int, int, Vector2Int)") || !analytics)
        return;
    // The event number and time come first, then the team and the details. Team 1 deploying slot 2
    // at (3, 5) when matchTimer is 40 is stored as 2, 40, 1, 2, 3, 5.
    analytics->AddEvent(2, matchTimer, team, slotIndex, pos.x, pos.y);
}

void GameManager::RecordShovel(int32_t team, engine::Vec2Int pos) {
    if (!AnalyticsGuard("void GameManager::RecordShovel(int, Vector2Int)") || !analytics) return;
    analytics->AddEvent(3, matchTimer, team, pos.x, pos.y);
}

void GameManager::RecordEmote(int32_t team, const std::optional<std::string>& emoteName) {
    if (!AnalyticsGuard("void GameManager::RecordEmote(int, string)") || !analytics) return;
    // Without an emote name the event is still recorded, with a default argument in the name's
    // place.
    MatchAnalytics::Arg arg;
    if (emoteName) arg = *emoteName;
    analytics->AddEvent(4, matchTimer, team, arg);
}

}  // namespace zoo::match
