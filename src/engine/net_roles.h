#pragma once

#include <string_view>

namespace zoo::engine {

/// Whether a networking server or client runs in this process. The networking layer sets the
/// predicates; the engine only asks. Reset when an Engine is destroyed.
struct NetRoles {
    // Plain functions: units ask several times a frame.
    static inline bool (*serverActive)() = nullptr;
    static inline bool (*clientActive)() = nullptr;

    static bool IsServerActive() { return serverActive && serverActive(); }
    static bool IsClientActive() { return clientActive && clientActive(); }
    static void Reset() {
        serverActive = nullptr;
        clientActive = nullptr;
    }
};

/// Guard for server-only operations: true when a server is active; otherwise logs
/// "[Server] function '<signature>' called when server was not active" and returns false.
struct ServerOnlyGuard {
    static bool Check(std::string_view signature);
};

/// Client-only counterpart: "[Client] function '<signature>' called when client was not active".
struct ClientOnlyGuard {
    static bool Check(std::string_view signature);
};

}  // namespace zoo::engine
