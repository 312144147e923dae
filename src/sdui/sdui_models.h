#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_util.h"

namespace zoo::sdui {

/// One popup. Only `id`, `template` and `content` travel in JSON; the callbacks are set by the
/// client code that builds the popup.
struct PopupConfig {
    std::optional<std::string> id;
    /// The look the sender asks for; carried along, one popup look serves all.
    std::optional<std::string> templateName;
    /// Markup of the popup dialect.
    std::optional<std::string> content;
    /// A "callback" button runs the entry at its `callbackIndex`; empty entries do nothing.
    std::vector<std::function<void()>> callbacks;
    /// A "submit" button calls it with the submit map.
    std::function<void(const platform::TextMap&)> onSubmitCallback;
    /// Runs when the popup has closed.
    std::function<void()> onCloseCallback;

    /// The JSON form: "id", "template" and "content", absent values as null.
    platform::Json ToJson() const;
};

/// What reading popup JSON gave: a config, nothing (empty text or "null"), or the parser's
/// message for text that is not a popup record.
struct PopupConfigRead {
    std::optional<PopupConfig> config;
    std::optional<std::string> error;
};

/// Reads a popup record; other keys are ignored, non-text values of the three keys are read as
/// their JSON text.
PopupConfigRead ReadPopupConfig(std::string_view jsonText);

/// The action of one button.
struct ActionPayload {
    /// "close", "callback", "submit", "invoke_function" or "navigate".
    std::string type;
    std::string functionName;
    /// Edge-function body, or extra entries of the submit map.
    platform::TextMap payload;
    std::string navigationTarget;
    int32_t callbackIndex = -1;
};

/// What reading action JSON gave: an action, nothing ("null"), or the parser's message.
struct ActionRead {
    std::optional<ActionPayload> action;
    std::optional<std::string> error;
};

ActionRead ReadActionPayload(std::string_view jsonText);

}  // namespace zoo::sdui
