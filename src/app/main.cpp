// The zoovanta program. Its two roles (dedicated match server, player client) arrive with the
// hosting and front-end layers; until then it starts the engine and says what this build holds.
#include <cstdio>

#include "engine/engine.h"
#include "engine/log.h"

int main() {
    zoo::engine::Engine engine;
    engine.Step(0.0);
    zoo::engine::Log::Info(
        "Zoovanta: this build holds the match simulation, the bots, the networking layer and the "
        "backend client; the dedicated server start and the player client are not built yet, so "
        "there is nothing to serve or show. See README.md.");
    return 0;
}
