/*
 * Turns JSON text from the server into popup configs and button actions, and a config back into
 * JSON. Both readers go through one shared step that sorts the text into an object, nothing, or an
 * error message, and then pick out their own keys. Parse exceptions are caught in that step and
 * become messages in the result.
 */
#include "sdui/sdui_models.h"

#include <algorithm>
#include <cctype>

namespace zoo::sdui {

using platform::Json;

namespace {

/// A record object, nothing for empty text or null, or the parser's message.
struct RecordObject {
    // Both members empty means there was nothing to read, which callers must tell apart from an
    // error.
    std::optional<Json> object;
    std::optional<std::string> error;
};

RecordObject ReadRecordObject(std::string_view text) {
    // Empty text counts as blank too, since all_of holds for an empty range. The cast is needed
    // because isspace is undefined for negative char values.
    bool blank = std::all_of(text.begin(), text.end(),
                             [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    if (blank) return {};
    try {
        Json value = Json::parse(text.begin(), text.end());
        if (value.is_null()) return {};
        if (!value.is_object())
            return {std::nullopt,
                    "Expected a JSON object, found " + std::string(value.type_name())};
        return {std::move(value), std::nullopt};
    } catch (const Json::exception& error) {
        return {std::nullopt, std::string(error.what())};
    }
}

// Members for which JsonValueText gives no text are left out of the map instead of being stored as
// empty strings.
platform::TextMap ReadTextMapMember(const Json& object, std::string_view key) {
    platform::TextMap map;
    const Json members = platform::ReadObject(object, key);
    for (auto it = members.begin(); it != members.end(); ++it)
        if (auto text = platform::JsonValueText(it.value())) map[it.key()] = *text;
    return map;
}

}  // namespace

// The callbacks cannot be expressed in JSON, so a config written here and read back has none.
Json PopupConfig::ToJson() const {
    return Json{{"id", platform::TextOrNull(id)},
                {"template", platform::TextOrNull(templateName)},
                {"content", platform::TextOrNull(content)}};
}

PopupConfigRead ReadPopupConfig(std::string_view jsonText) {
    RecordObject record = ReadRecordObject(jsonText);
    // Passes the error on as it is; it stays empty when the text was blank or null, so the caller
    // sees "nothing" and not a failure.
    if (!record.object) return {std::nullopt, record.error};
    PopupConfig config;
    config.id = platform::ReadOptionalText(*record.object, "id");
    config.templateName = platform::ReadOptionalText(*record.object, "template");
    config.content = platform::ReadOptionalText(*record.object, "content");
    return {std::move(config), std::nullopt};
}

ActionRead ReadActionPayload(std::string_view jsonText) {
    RecordObject record = ReadRecordObject(jsonText);
    if (!record.object) return {std::nullopt, record.error};
    const Json& object = *record.object;
    ActionPayload action;
    action.type = platform::ReadText(object, "type");
    action.functionName = platform::ReadText(object, "functionName");
    action.payload = ReadTextMapMember(object, "payload");
    action.navigationTarget = platform::ReadText(object, "navigationTarget");
    // The fallback of -1 can never be a valid position in PopupConfig::callbacks.
    action.callbackIndex = platform::ReadInt(object, "callbackIndex", -1);
    return {std::move(action), std::nullopt};
}

}  // namespace zoo::sdui
