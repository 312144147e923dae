/*
 * Builds the configurations of the client's own popups by putting texts and buttons together as
 * markup in the popup's format. Click handlers travel beside the markup: a button carries only an
 * index into the configuration's callbacks, or a submit action answered by onSubmitCallback.
 */
#include "sdui/popup_builders.h"

#include <utility>

#include "engine/guid.h"

namespace zoo::sdui {

namespace {

// Only the opening tag: users append the label and the closing tag. The attribute stands in single
// quotes so that the JSON can keep its double quotes.
const char* const kCloseButton = "<Button action='{\"type\":\"close\"}'>";

PopupConfig Make(const std::string& prefix, const std::string& templateName, std::string content) {
    PopupConfig config;
    config.id = NewPopupId(prefix);
    config.templateName = templateName;
    config.content = std::move(content);
    return config;
}

/// The button of a callback popup: index 0 when there is a callback, -1 (close only) otherwise.
std::string CallbackButton(const PopupConfig& config, const std::string& label) {
    int index = config.callbacks.empty() ? -1 : 0;
    return "<Button action='{\"type\":\"callback\",\"callbackIndex\":" + std::to_string(index) +
           "}'>" + label + "</Button>";
}

// An empty function is not stored, which leaves the list empty and makes CallbackButton write -1.
void AddCallback(PopupConfig& config, std::function<void()> onClick) {
    if (onClick) config.callbacks.push_back(std::move(onClick));
}

}  // namespace

std::string NewPopupId(const std::string& prefix) {
    return prefix + engine::Guid::NewGuid().ToString();
}

PopupConfig MakeSuccessPopup(const std::string& message) {
    return Make("success_", "success",
                "<b>Success!</b>\n" + message + "\n" + kCloseButton + "OK</Button>");
}

PopupConfig MakeWarningPopup(const std::string& warning, std::function<void()> onClick,
                             bool showCancel) {
    // Made with empty content first, because the buttons can be written only once the callback is
    // in the configuration.
    PopupConfig config = Make("warning_", "warning", "");
    AddCallback(config, std::move(onClick));
    std::string buttons = CallbackButton(config, "OK");
    if (showCancel)
        buttons = std::string("<Row>") + kCloseButton + "Cancel</Button>" + buttons + "</Row>";
    config.content = "<b>Warning</b>\n" + warning + "\n" + buttons;
    return config;
}

PopupConfig MakeConfirmationPopup(const std::string& title, const std::string& message,
                                  const std::string& confirmText, std::function<void()> onClick) {
    PopupConfig config = Make("confirm_", "default", "");
    AddCallback(config, std::move(onClick));
    config.content = "<Row><b>" + title + "</b></Row>\n" + message + "\n<Row>" + kCloseButton +
                     "Cancel</Button>" + CallbackButton(config, confirmText) + "</Row>";
    return config;
}

PopupConfig MakeTextInputPopup(const std::string& hint,
                               std::function<void(const std::string&)> onSubmit, bool showCancel) {
    std::string content = "<b>Input</b>\n" + hint +
                          "\n<Input id=\"text_value\" placeholder=\"Enter here...\" />\n<Row>";
    if (showCancel) content += std::string(kCloseButton) + "Cancel</Button>";
    content += "<Button action='{\"type\":\"submit\"}'>Submit</Button></Row>";
    PopupConfig config = Make("text_input_", "text_input", std::move(content));
    // Does nothing when the input's text is missing from the map or no `onSubmit` was given.
    config.onSubmitCallback = [onSubmit = std::move(onSubmit)](const platform::TextMap& values) {
        auto text = values.find("text_value");
        if (text != values.end() && onSubmit) onSubmit(text->second);
    };
    return config;
}

PopupConfig MakeItemObtainedPopup(const std::string& message, const std::string& iconId,
                                  const std::string& quantity) {
    std::string content = "<b>Item Obtained</b>\n" + message + "\n";
    // Quantity is used only together with an icon; without one it is dropped.
    if (!iconId.empty())
        content += "<Image id=\"" + iconId + "\" quantity=\"" + quantity +
                   "\" width=\"60\" height=\"60\" />\n";
    content += std::string(kCloseButton) + "OK</Button>";
    return Make("obtained_", "success", std::move(content));
}

}  // namespace zoo::sdui
