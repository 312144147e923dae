#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/supabase_functions.h"
#include "engine/task.h"
#include "platform/json_util.h"

namespace zoo::match {

/// The room-store calls of a match room: each one POST of the edge function "server-match"
/// through the backend client. Bodies keep the key order the store expects.
struct RoomStore {
    static constexpr const char* kFunction = "server-match";

    static platform::Json GetRoomStatusBody(const std::string& gameId);
    static platform::Json UpdateRoomSlotsBody(const std::string& gameId,
                                              const std::optional<std::string>& player1,
                                              const std::optional<std::string>& player2);
    static platform::Json EndMatchBody(const std::string& gameId);

    /// Sends one action; throws when no backend root exists (callers log it as an exception).
    static engine::Task<backend::SupabaseResponse<>> Send(platform::Json body);
    /// The same with the body built for each attempt, so that one repeated after a lost
    /// connection tells the store what holds then.
    static engine::Task<backend::SupabaseResponse<>> SendWithCurrentBody(
        std::function<platform::Json()> bodyOfEachAttempt);
};

}  // namespace zoo::match
