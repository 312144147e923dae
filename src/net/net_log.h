#pragma once

#include <string>

namespace zoo::net {

// One place where the layer logs, so every line goes through the engine's log.
void NetLogInfo(const std::string& text);
void NetLogWarning(const std::string& text);
void NetLogError(const std::string& text);

}  // namespace zoo::net
