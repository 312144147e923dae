/*
 * Builds the JSON bodies of three room actions and passes them to the backend client's
 * edge-function call. The builders touch no shared state: a caller makes a body and gives it to
 * Send, or gives SendWithCurrentBody a function that makes one. Both senders look up the backend
 * instance when they run and return its reply unexamined, so judging the reply is left to the
 * caller.
 */
#include "match/room_store.h"

#include <stdexcept>

#include "backend/supabase.h"

namespace zoo::match {

namespace {
// An absent value becomes an explicit null, so the key stays in the body: player1 "a" with no
// player2 gives "player1":"a","player2":null.
platform::Json TextOrNull(const std::optional<std::string>& v) {
    return v ? platform::Json(*v) : platform::Json(nullptr);
}
}  // namespace

platform::Json RoomStore::GetRoomStatusBody(const std::string& gameId) {
    platform::Json body = platform::Json::object();
    body["action"] = "get_room_status";
    body["gameID"] = gameId;
    return body;
}

platform::Json RoomStore::UpdateRoomSlotsBody(const std::string& gameId,
                                              const std::optional<std::string>& player1,
                                              const std::optional<std::string>& player2) {
    platform::Json body = platform::Json::object();
    body["action"] = "update_room_slots";
    body["gameID"] = gameId;
    body["player1"] = TextOrNull(player1);
    body["player2"] = TextOrNull(player2);
    body["state"] = 0;
    return body;
}

platform::Json RoomStore::EndMatchBody(const std::string& gameId) {
    platform::Json body = platform::Json::object();
    body["action"] = "end_match";
    body["gameID"] = gameId;
    return body;
}

namespace {
backend::Supabase& Root() {
    backend::Supabase* root = backend::Supabase::Instance();
    if (root == nullptr) throw std::runtime_error("No Supabase instance available");
    return *root;
}
}  // namespace

engine::Task<backend::SupabaseResponse<>> RoomStore::Send(platform::Json body) {
    backend::SupabaseResponse<> reply =
        co_await Root().Functions().Invoke(kFunction, std::move(body));
    co_return reply;
}

engine::Task<backend::SupabaseResponse<>> RoomStore::SendWithCurrentBody(
    std::function<platform::Json()> bodyOfEachAttempt) {
    // The function is passed on uncalled, so whatever it captures by reference must outlive the
    // attempts.
    backend::SupabaseResponse<> reply =
        co_await Root().Functions().InvokeWithCurrentBody(kFunction, std::move(bodyOfEachAttempt));
    co_return reply;
}

}  // namespace zoo::match
