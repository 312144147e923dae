#pragma once

namespace zoo::app {

/// What the program does without a backend key until the player client exists: starts the
/// backend stand-in, a dedicated server pointed at it and a few protocol clients that play,
/// prints the matches as they finish, and stops all three on SIGINT or SIGTERM.
int RunLocalDemo();

}  // namespace zoo::app
