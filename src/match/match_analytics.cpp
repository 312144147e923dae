/*
 * Records match events in a compact form and writes them out as JSON, plain or gzipped. Adding an
 * event splits its arguments into a fixed number array and a text list, with a bit mask telling
 * them apart. Serializing reads each event back through its index operator, which restores the
 * original order.
 */
#include "match/match_analytics.h"

#include <bit>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/gzip.h"

namespace zoo::match {

void MatchAnalytics::AddEvent(int32_t type, float time, int32_t playerIndex, Arg a, Arg b, Arg c,
                              Arg d) {
    Event e;
    e.type_ = type;
    // nearbyint follows the default rounding mode, which rounds halves to even.
    e.time_ = static_cast<float>(std::nearbyint(static_cast<double>(time) * 100.0) / 100.0);
    e.playerIndex_ = playerIndex;
    for (const Arg* arg : {&a, &b, &c, &d}) {
        // An absent argument takes no position: with only a and c given, they become arguments 0
        // and 1.
        if (!arg->has_value()) continue;
        if (const auto* text = std::get_if<std::string>(&**arg)) {
            // The bit marks this position as text. Its slot in the number array stays 0 and is not
            // read.
            e.textArgs_ |= static_cast<uint8_t>(1u << e.argCount_);
            e.texts_.push_back(*text);
        } else {
            e.numbers_[e.argCount_] = std::get<int32_t>(**arg);
        }
        ++e.argCount_;
    }
    events.push_back(std::move(e));
}

MatchAnalytics::Value MatchAnalytics::Event::operator[](std::size_t i) const {
    if (i == 0) return type_;
    if (i == 1) return time_;
    if (i == 2) return playerIndex_;
    const std::size_t arg = i - 3;
    // Positions past the present arguments throw instead of returning an unused zero.
    if (arg >= argCount_) throw std::out_of_range("analytics event value " + std::to_string(i));
    if ((textArgs_ & (1u << arg)) == 0) return numbers_[arg];
    // The texts before this one, in argument order.
    const auto before = std::popcount(static_cast<unsigned>(textArgs_ & ((1u << arg) - 1u)));
    // For the arguments 7, "x", 9, "y" the mask is binary 1010. Reading argument 3 keeps the bits
    // below it, 010, which holds one text, so the result is texts_[1], "y".
    return texts_[static_cast<std::size_t>(before)];
}

std::string MatchAnalytics::Serialize() const {
    // The ordered variant keeps the keys as inserted; the plain json type would sort them by name.
    nlohmann::ordered_json j;
    j["matchId"] = matchId;
    // An unknown player is written as null, so the key is present either way.
    j["player0Uuid"] =
        player0Uuid ? nlohmann::ordered_json(*player0Uuid) : nlohmann::ordered_json(nullptr);
    j["player1Uuid"] =
        player1Uuid ? nlohmann::ordered_json(*player1Uuid) : nlohmann::ordered_json(nullptr);
    j["winnerTeam"] = winnerTeam;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Event& e : events) {
        nlohmann::ordered_json row = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < e.size(); ++i) {
            const Value v = e[i];
            if (const float* t = std::get_if<float>(&v)) {
                // Widened through the decimal so the text shows the two decimals, not the
                // float's binary tail (0.12, not 0.11999999731779099).
                row.push_back(std::nearbyint(static_cast<double>(*t) * 100.0) / 100.0);
            } else {
                std::visit([&row](const auto& x) { row.push_back(x); }, v);
            }
        }
        list.push_back(std::move(row));
    }
    j["events"] = std::move(list);
    return j.dump();
}

std::string MatchAnalytics::Compress() const {
    return platform::GzipCompress(Serialize());
}

}  // namespace zoo::match
