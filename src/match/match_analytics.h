#pragma once

#include <array>
#include <cstddef>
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
    /// An optional argument of an event: absent arguments are left out of the event.
    using Arg = std::optional<std::variant<int32_t, std::string>>;
    /// One recorded action read as its values: type, time, player index, then the present
    /// arguments. Held flat, since a match records hundreds and a room keeps them to its end.
    class Event {
      public:
        std::size_t size() const { return 3 + argCount_; }
        Value operator[](std::size_t i) const;

      private:
        friend class MatchAnalytics;
        int32_t type_ = 0;
        float time_ = 0.0f;
        int32_t playerIndex_ = 0;
        std::array<int32_t, 4> numbers_{};
        uint8_t argCount_ = 0;
        uint8_t textArgs_ = 0;            // bit i: argument i is the next of texts_
        std::vector<std::string> texts_;  // empty for all but the few text arguments
    };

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
