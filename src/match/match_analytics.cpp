#include "match/match_analytics.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/gzip.h"

namespace zoo::match {

void MatchAnalytics::AddEvent(int32_t type, float time, int32_t playerIndex, Arg a, Arg b, Arg c,
                              Arg d) {
    Event e;
    e.emplace_back(type);
    // nearbyint follows the default rounding mode, which rounds halves to even.
    e.emplace_back(static_cast<float>(std::nearbyint(static_cast<double>(time) * 100.0) / 100.0));
    e.emplace_back(playerIndex);
    for (const Arg* arg : {&a, &b, &c, &d}) {
        if (!arg->has_value()) continue;
        std::visit([&e](const auto& v) { e.emplace_back(v); }, **arg);
    }
    events.push_back(std::move(e));
}

std::string MatchAnalytics::Serialize() const {
    nlohmann::ordered_json j;
    j["matchId"] = matchId;
    j["player0Uuid"] =
        player0Uuid ? nlohmann::ordered_json(*player0Uuid) : nlohmann::ordered_json(nullptr);
    j["player1Uuid"] =
        player1Uuid ? nlohmann::ordered_json(*player1Uuid) : nlohmann::ordered_json(nullptr);
    j["winnerTeam"] = winnerTeam;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Event& e : events) {
        nlohmann::ordered_json row = nlohmann::ordered_json::array();
        for (const Value& v : e) {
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
