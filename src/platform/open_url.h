#pragma once

#include <string>

namespace zoo::platform {

/// Whether `url` is an absolute http or https address (scheme in any case, then "://", a host,
/// and no control characters or spaces): the only addresses the client hands to a browser.
bool IsWebUrl(const std::string& url);

/// Opens a web address in the system browser with `xdg-open` (found on PATH), started on its
/// own so the client neither waits for it nor leaves it behind as a zombie. Anything but an
/// http or https address is refused with a warning, so a file path or another scheme from
/// outside data never reaches the desktop's opener. False when refused or not started.
bool OpenURL(const std::string& url);

}  // namespace zoo::platform
