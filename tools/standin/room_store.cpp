/*
 * Seats bots when called, not by a timer: each pass settles a waiting room or leaves it for a
 * later call.
 */
#include "standin/backend_model.h"

namespace zoo::standin {

void BackendModel::SeatFallbackBots() {
    // A negative limit turns the bots off.
    if (options.botAfterSeconds < 0) return;
    const auto now = std::chrono::steady_clock::now();
    const auto patience = std::chrono::duration<double>(options.botAfterSeconds);
    for (auto it = waitingSince.begin(); it != waitingSince.end();) {
        auto room = rooms.find(it->first);
        const bool alone =
            room != rooms.end() && (*room)["PLAYER1"].is_string() && (*room)["PLAYER2"].is_null();
        // The room is gone, filled or without a first player, so its wait ends.
        if (!alone) {
            it = waitingSince.erase(it);
        } else if (now - it->second >= patience) {
            (*room)["PLAYER2"] = options.fallbackBot;
            it = waitingSince.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace zoo::standin
