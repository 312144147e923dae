#!/usr/bin/env bash
# Sets up, builds and runs every test. Extra arguments go to ctest (e.g. -L net).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZOOVANTA_BUILD:-build}"
scripts/setup.sh "$build" ${ZOOVANTA_CMAKE_ARGS:-}
cmake --build "$build" --parallel ${ZOOVANTA_JOBS:-}
ctest --test-dir "$build" --output-on-failure --timeout 300 --parallel "$(nproc)" "$@"
