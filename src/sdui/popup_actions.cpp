/*
 * Holds the popup's logic that needs no widgets: assembling the maps its buttons send, checking
 * function names, looking up callbacks and computing transition frames. The functions keep no
 * state, and each result depends on the arguments alone.
 */
#include "sdui/popup_actions.h"

#include <algorithm>

namespace zoo::sdui {

namespace {

constexpr std::string_view kInputsPrefix = "$inputs.";

}  // namespace

platform::TextMap BuildSubmitMap(const platform::TextMap& inputTexts,
                                 const platform::TextMap& payload) {
    platform::TextMap map = inputTexts;
    for (const auto& [key, value] : payload) map["submit_" + key] = value;
    return map;
}

platform::TextMap BuildFunctionBody(const platform::TextMap& payload,
                                    const platform::TextMap& inputTexts) {
    platform::TextMap body;
    for (const auto& [key, value] : payload) {
        body[key] = value;
        if (value.compare(0, kInputsPrefix.size(), kInputsPrefix) != 0) continue;
        // "$inputs.$inputs.email" looks up "email". The value was stored as written above, so an
        // unknown input leaves it unchanged.
        std::string id = value;
        for (size_t at = id.find(kInputsPrefix); at != std::string::npos;
             at = id.find(kInputsPrefix, at))
            id.erase(at, kInputsPrefix.size());
        auto input = inputTexts.find(id);
        if (input != inputTexts.end()) body[key] = input->second;
    }
    return body;
}

bool IsCallableFunctionName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Without the unsigned cast, non-ASCII bytes could be negative and count as control
    // characters.
    return std::none_of(name.begin(), name.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// The pointer leads into `config.callbacks` and is valid only while that vector is unchanged.
const std::function<void()>* FindCallback(const PopupConfig& config, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= config.callbacks.size()) return nullptr;
    const auto& callback = config.callbacks[static_cast<size_t>(index)];
    return callback ? &callback : nullptr;
}

TransitionFrame OpenFrame(float elapsed) {
    float t = std::clamp(elapsed / kOpenSeconds, 0.0f, 1.0f);
    float u = t - 1.0f;
    // Runs from 0 at t = 0 to 1 at t = 1. At 0.25 s the curve gives about 1.088, cut to 1, with
    // radius 0.75.
    float scale = 1.0f + 2.70158f * u * u * u + 1.70158f * u * u;
    return {kOpenRadius * t, std::clamp(scale, 0.0f, 1.0f)};
}

TransitionFrame CloseFrame(TransitionFrame start, float elapsed) {
    float t = std::clamp(elapsed / kCloseSeconds, 0.0f, 1.0f);
    // Halfway, at 0.06 s, half the radius and three quarters of the scale remain.
    return {start.radius * (1.0f - t), start.scale * (1.0f - std::min(t * t, 1.0f))};
}

}  // namespace zoo::sdui
