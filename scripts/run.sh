#!/usr/bin/env bash
# Sets up, builds and runs the main program.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZOOVANTA_BUILD:-build}"
scripts/setup.sh "$build"
cmake --build "$build" --parallel --target zoovanta
exec "$build/src/app/zoovanta" "$@"
