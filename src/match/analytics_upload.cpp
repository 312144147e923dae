#include "match/game_manager.h"

#include <stdexcept>

#include "backend/supabase.h"
#include "backend/supabase_storage.h"
#include "engine/log.h"
#include "engine/net_roles.h"
#include "match/match_hooks.h"

namespace zoo::match {

void GameManager::UploadAnalyticsAsync(const std::string& matchUuid) {
    if (!analytics) return;
    UploadAnalytics(engine::Ref<GameManager>(this), matchUuid, *analytics)
        .Forget("[Analytics] UploadAnalyticsAsync");
}

engine::Task<void> GameManager::UploadAnalytics(engine::Ref<GameManager> self,
                                                std::string matchUuid, MatchAnalytics snapshot) {
    if (MatchHooks::IsLocalTestMode()) {
        engine::Log::Info("[Analytics] Local Test Mode: Skipping upload. Payload:\n" +
                          snapshot.Serialize());
        co_return;
    }
    try {
        backend::Supabase* root = backend::Supabase::Instance();
        if (root == nullptr) throw std::runtime_error("No Supabase instance available");
        // An existing bucket answers with an error; the upload goes on regardless.
        auto creating = root->Storage().CreateBucket(kAnalyticsBucket, true);
        co_await creating;
        // Events recorded meanwhile belong in the file; the snapshot covers an unloaded room.
        if (GameManager* gm = self.get(); gm != nullptr && gm->analytics) snapshot = *gm->analytics;
        const std::string bytes = snapshot.Compress();
        const std::string fileName = matchUuid + ".json.gz";
        engine::Log::Info(
            "[Analytics] Serialized and compressed analytics to GZIP format ({} bytes)",
            bytes.size());
        auto uploading = root->Storage()
                             .From(kAnalyticsBucket)
                             .Upload(fileName, bytes, "application/gzip", true);
        const bool uploaded = co_await uploading;
        if (uploaded) {
            engine::Log::Info(
                "[Analytics] Successfully uploaded match analytics payload to match-analytics "
                "bucket as " +
                fileName);
        } else {
            engine::Log::Error("[Analytics] Failed to upload match analytics payload to bucket.");
        }
    } catch (const std::exception& ex) {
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
    analytics->AddEvent(2, matchTimer, team, slotIndex, pos.x, pos.y);
}

void GameManager::RecordShovel(int32_t team, engine::Vec2Int pos) {
    if (!AnalyticsGuard("void GameManager::RecordShovel(int, Vector2Int)") || !analytics) return;
    analytics->AddEvent(3, matchTimer, team, pos.x, pos.y);
}

void GameManager::RecordEmote(int32_t team, const std::optional<std::string>& emoteName) {
    if (!AnalyticsGuard("void GameManager::RecordEmote(int, string)") || !analytics) return;
    MatchAnalytics::Arg arg;
    if (emoteName) arg = *emoteName;
    analytics->AddEvent(4, matchTimer, team, arg);
}

}  // namespace zoo::match
