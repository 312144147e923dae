#include "net/net_log.h"

#include "engine/log.h"
#include "net/read_write.h"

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

namespace detail {
void ReportMissingWriter(const char* typeName) {
    NetLogError(std::string("[Net] No wire form registered for type ") + typeName);
}
}  // namespace detail

}  // namespace zoo::net
