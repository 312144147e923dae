#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/json_util.h"
#include "sdui/sdui_models.h"

namespace zoo::sdui {

/// The map a "submit" button hands to the popup's submit callback: every input's text under its
/// id (in the order the inputs were made), then each payload entry as "submit_" + key, which
/// replaces an input of that name.
platform::TextMap BuildSubmitMap(const platform::TextMap& inputTexts,
                                 const platform::TextMap& payload);

/// The body of an "invoke_function" call: a payload value that begins with "$inputs." names an
/// input (every "$inputs." removed); it takes that input's text when the input exists and stays
/// as written otherwise.
platform::TextMap BuildFunctionBody(const platform::TextMap& payload,
                                    const platform::TextMap& inputTexts);

/// Function names come from server markup and become a URL path segment: empty, ".", ".." and
/// names with control characters are refused before any request.
bool IsCallableFunctionName(std::string_view name);

/// The callback a "callback" button runs: none for an index below 0, out of range or naming an
/// empty entry.
const std::function<void()>* FindCallback(const PopupConfig& config, int32_t index);

/// Backdrop radius and content scale of the popup's transitions.
struct TransitionFrame {
    float radius = 0.0f;
    float scale = 0.0f;
};

inline constexpr float kOpenSeconds = 0.5f;
inline constexpr float kCloseSeconds = 0.12f;
inline constexpr float kOpenRadius = 1.5f;

/// Opening after `elapsed` seconds: the radius grows to 1.5, the scale follows an ease-out-back
/// curve whose overshoot is cut off at 1.
TransitionFrame OpenFrame(float elapsed);
/// Closing after `elapsed` seconds from the radius and scale it started at.
TransitionFrame CloseFrame(TransitionFrame start, float elapsed);

}  // namespace zoo::sdui
