/*
 * Lets callers test the process's networking role before acting, with a warning that names the
 * refused function.
 */
#include "engine/net_roles.h"

#include <string>

#include "engine/log.h"

namespace zoo::engine {

bool ServerOnlyGuard::Check(std::string_view signature) {
    // A predicate that was never set, or was reset, counts as inactive.
    if (NetRoles::IsServerActive()) return true;
    Log::Warning("[Server] function '" + std::string(signature) +
                 "' called when server was not active");
    return false;
}

bool ClientOnlyGuard::Check(std::string_view signature) {
    if (NetRoles::IsClientActive()) return true;
    Log::Warning("[Client] function '" + std::string(signature) +
                 "' called when client was not active");
    return false;
}

}  // namespace zoo::engine
