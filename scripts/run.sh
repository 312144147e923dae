#!/usr/bin/env bash
# Sets up, builds and runs the main program. Without a backend key in the environment (or a
# ".env") it runs the local demo: the backend stand-in, a dedicated server and a few protocol
# clients playing, until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZOOVANTA_BUILD:-build}"
scripts/setup.sh "$build"
cmake --build "$build" --parallel ${ZOOVANTA_JOBS:-} --target zoovanta zoovanta-standin zoovanta-loadgen
exec "$build/src/app/zoovanta" "$@"
