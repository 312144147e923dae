#pragma once

#include <string>

namespace zoo::platform {

/// The application's version text, set by the build (the project version).
const std::string& ApplicationVersion();

}  // namespace zoo::platform
