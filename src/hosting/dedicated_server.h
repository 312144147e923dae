#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace zoo::backend {
class Supabase;
}
namespace zoo::engine {
class Scene;
}

namespace zoo::hosting {

class ZoovantaNetworkManager;

/// `Failed`: the start-up step stopped with an error (e.g. an unreadable ".env").
enum class ProcessRole { DedicatedServer, Client, Failed };

/// Registers the scenes "Game" and "MainMenu" with the current engine. The menu holds the
/// objects both roles share: the network manager with its authenticator, the backend root
/// (with the heartbeat) and the room pool. `clientPart`, when given, adds the client's objects
/// after them.
void RegisterMenuScene(std::function<void(engine::Scene&)> clientPart = {});

/// The server's side of the menu's start-up step: frame rate 120, the environment, and the role
/// the backend key decides. As a server, the key becomes the backend access token and the server
/// starts (`InitServer`); the step ends there.
ProcessRole RunStartUpStep();

/// The server's side of the start-up step: the backend key decides the role before any
/// backend call is made. Reads the environment store, which must be loaded.
std::optional<std::string> BackendKey();

/// Each connection is a descriptor, and the usual soft limit of 1,024 would refuse clients long
/// before the server's own connection limit: raises the soft limit to fit `connections` (up to
/// the hard limit, with a warning when that is lower).
void RaiseDescriptorLimit(size_t connections);

/// Settings the deployment gives through the environment: "SUPABASE_URL",
/// "SUPABASE_ANON_KEY", "USE_LOCAL_FUNCTIONS", "LOCAL_FUNCTIONS_URL" and "RANDOM_USER_URL".
/// Absent names leave the authored values.
void ApplyDeploymentSettings(backend::Supabase& root);

/// "LOG_LEVEL" (info, warning or error) sets the lowest level logged; absent: every line.
void ApplyLogLevel();

/// The first IPv4 address of the host's own name, in the resolver's order; nothing without one.
std::optional<std::string> FirstIPv4OfHostName();

/// "MAX_UNAUTHENTICATED_PER_ADDRESS": how many connections of one address may wait for
/// authentication at once (0: no limit); a value that is not a number keeps the default.
void ApplyConnectionLimits(ZoovantaNetworkManager& manager);

/// The dedicated server start: picks the advertised address and the listening port, starts
/// the networking server and loads the first five rooms. Runs to its end in the calling frame.
void InitServer();

}  // namespace zoo::hosting
