/*
 * Reports the rooms this server holds to the room store at a fixed interval. Update gathers time
 * while a server is active and calls TickHeartbeat, which first lets the room pool resend its
 * pending rows and then starts at most one send at a time. That send runs as a detached task, with
 * inFlight_ as the link between it and later ticks.
 */
#include "hosting/supabase_heartbeat.h"

#include <vector>

#include "engine/log.h"
#include "engine/time.h"
#include "hosting/matchmaker.h"
#include "hosting/room_store_protocol.h"
#include "hosting/zoovanta_network_manager.h"
#include "match/match_manager.h"
#include "match/room_store.h"
#include "net/network_server.h"

namespace zoo::hosting {

using engine::Log;

void SupabaseHeartbeat::Update() {
    if (net::NetworkServer::active() == nullptr) return;
    if (!init) {
        Log::Info("[SupabaseHeartbeat] NetworkServer active. Initializing Heartbeat.");
        init = true;
        // Starting with a full timer sends the first heartbeat in this same update instead of one
        // interval later.
        timer = HeartbeatInterval;
    } else {
        // Unscaled time keeps the rhythm when game time is slowed or paused.
        timer += engine::Time::unscaledDeltaTime();
    }
    if (timer >= HeartbeatInterval) {
        timer = 0.0f;
        TickHeartbeat();
    }
}

void SupabaseHeartbeat::TickHeartbeat() {
    if (ZoovantaNetworkManager::IsLocalTestMode()) return;
    // Comes before both early returns below, so pending rows are retried even when no match is
    // active or a heartbeat is still under way.
    Matchmaker::Instance().ResubmitPendingRows();
    if (match::MatchManager::ActiveMatches().empty()) {
        Log::Info("[SupabaseHeartbeat] No active matches to heartbeat.");
        return;
    }
    if (inFlight_) {
        // A slow store must not pile up heartbeats; the pending one is resent after a lost
        // connection, and each attempt takes the rooms of its moment.
        Log::Warning(
            "[SupabaseHeartbeat] Previous heartbeat still pending; its next attempt carries the "
            "rooms of that moment.");
        return;
    }
    SendBatchHeartbeat().Forget("[SupabaseHeartbeat]");
}

namespace {
std::vector<std::string> HeldRoomIds() {
    std::vector<std::string> ids;
    for (const auto& [guid, room] : match::MatchManager::ActiveMatches()) {
        ids.push_back(guid.ToString());
    }
    return ids;
}
}  // namespace

engine::Task<void> SupabaseHeartbeat::SendBatchHeartbeat() {
    // This list serves the empty check and the log line; the body that is sent is built anew for
    // each attempt.
    const std::vector<std::string> ids = HeldRoomIds();
    if (ids.empty()) co_return;
    std::string joined;
    for (const auto& id : ids) joined += (joined.empty() ? "" : ", ") + id;
    Log::Info("[SupabaseHeartbeat] Sending Redis heartbeat for " + std::to_string(ids.size()) +
              " active matches: " + joined);
    // Set before the first wait, so a tick that comes during the send sees it.
    inFlight_ = true;
    try {
        // After an outage the store hears of the rooms held then, not of those at its start.
        auto sending =
            match::RoomStore::SendWithCurrentBody([] { return HeartbeatBody(HeldRoomIds()); });
        backend::SupabaseResponse<> reply = co_await sending;
        if (!reply.Success()) {
            Log::Warning("[SupabaseHeartbeat] Failed to refresh Redis heartbeat: " +
                         reply.ErrorForLog());
        }
    } catch (const std::exception& error) {
        Log::Warning(std::string("[SupabaseHeartbeat] Failed to send batch heartbeat: ") +
                     error.what());
    }
    // Reached after success, refusal and a caught exception alike. Left set, it would make later
    // ticks stop at the pending check.
    inFlight_ = false;
}

}  // namespace zoo::hosting
