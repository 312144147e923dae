#pragma once

#include <functional>
#include <string>

#include "sdui/sdui_models.h"

namespace zoo::sdui {

// Popups the client makes itself. Each id is the builder's prefix and a new GUID; the texts
// passed in are inserted into the markup unchanged, so they may carry rich-text tags.

PopupConfig MakeSuccessPopup(const std::string& message);
/// Without `onClick` the OK button only closes the popup (callback index -1).
PopupConfig MakeWarningPopup(const std::string& warning, std::function<void()> onClick,
                             bool showCancel);
PopupConfig MakeConfirmationPopup(const std::string& title, const std::string& message,
                                  const std::string& confirmText, std::function<void()> onClick);
/// `onSubmit` receives the text of the input "text_value".
PopupConfig MakeTextInputPopup(const std::string& hint,
                               std::function<void(const std::string&)> onSubmit, bool showCancel);
/// The image piece is left out when `iconId` is empty.
PopupConfig MakeItemObtainedPopup(const std::string& message, const std::string& iconId,
                                  const std::string& quantity);

/// A new id: the prefix followed by a new GUID in its 36-character lower-case form.
std::string NewPopupId(const std::string& prefix);

}  // namespace zoo::sdui
