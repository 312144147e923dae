#pragma once

#include <string>
#include <vector>

#include "platform/json_util.h"

namespace zoo::hosting {

// Bodies of the "server-match" actions the hosting layer sends (the room's own actions are in
// match/room_store.h). Keys keep the order the store expects.

platform::Json GetOpenRoomCountBody();
platform::Json RegisterBatchBody(const std::vector<platform::Json>& rooms);
platform::Json VerifyPlayerMatchBody(const std::string& userId);
platform::Json HeartbeatBody(const std::vector<std::string>& gameIds);

}  // namespace zoo::hosting
