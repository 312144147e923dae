#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zoo::match {

/// What both players did in one match, stamped with the regulation time left.
class MatchAnalytics {
  public:
    using Value = std::variant<int32_t, float, std::string>;
    using Event = std::vector<Value>;
    /// An optional argument of an event: absent arguments are left out of the event.
    using Arg = std::optional<std::variant<int32_t, std::string>>;

    std::string matchId;
    std::optional<std::string> player0Uuid;
    std::optional<std::string> player1Uuid;
    int32_t winnerTeam = -1;
    std::vector<Event> events;

    /// Appends (type, time rounded to 2 decimals with ties to even, playerIndex, present args).
    void AddEvent(int32_t type, float time, int32_t playerIndex, Arg a = {}, Arg b = {}, Arg c = {},
                  Arg d = {});
    /// The record as compact JSON with the keys in declared order.
    std::string Serialize() const;
    /// `Serialize()` as one gzip stream.
    std::string Compress() const;
};

}  // namespace zoo::match
