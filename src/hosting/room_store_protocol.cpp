/*
 * Builds the JSON request bodies for the room store: each function starts from an object holding
 * the action's name and adds that action's arguments, if it has any.
 */
#include "hosting/room_store_protocol.h"

namespace zoo::hosting {

namespace {
platform::Json Action(const char* name) {
    platform::Json body = platform::Json::object();
    // Written first, so it precedes the arguments that callers append.
    body["action"] = name;
    return body;
}
}  // namespace

platform::Json GetOpenRoomCountBody() {
    return Action("get_open_room_count");
}

platform::Json RegisterBatchBody(const std::vector<platform::Json>& rooms) {
    platform::Json body = Action("register_batch");
    body["rooms"] = rooms;
    return body;
}

platform::Json VerifyPlayerMatchBody(const std::string& userId) {
    platform::Json body = Action("verify_player_match");
    body["userId"] = userId;
    return body;
}

platform::Json HeartbeatBody(const std::vector<std::string>& gameIds) {
    platform::Json body = Action("heartbeat");
    body["gameIDs"] = gameIds;
    return body;
}

}  // namespace zoo::hosting
