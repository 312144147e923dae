/*
 * Forwards each networking log line to the engine's log at the matching level, as a string view.
 */
#include "net/net_log.h"

#include "engine/log.h"

namespace zoo::net {

void NetLogInfo(const std::string& text) {
    engine::Log::Info(std::string_view(text));
}
void NetLogWarning(const std::string& text) {
    engine::Log::Warning(std::string_view(text));
}
void NetLogError(const std::string& text) {
    engine::Log::Error(std::string_view(text));
}

}  // namespace zoo::net
