#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14, ASan + UBSan) and runs each on its seed corpus.
#   scripts/fuzz.sh           every fuzz/<name>_fuzz.cpp for ZOOVANTA_FUZZ_SECONDS each
#                             (default 60; 10 when ZOOVANTA_LAND=1)
#   scripts/fuzz.sh --seeds   rewrites fuzz/corpus with the project's own encoders
# A finding fails the run; its input is kept as <build>/fuzz/<name>-crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZOOVANTA_FUZZ_BUILD:-build-fuzz}"
default_seconds=60
[ "${ZOOVANTA_LAND:-}" = 1 ] && default_seconds=10
seconds="${ZOOVANTA_FUZZ_SECONDS:-$default_seconds}"

CXX=clang++-14 scripts/setup.sh "$build" -DZOOVANTA_FUZZ=ON -DZOOVANTA_CLIENT=OFF \
  -DZOOVANTA_TESTS=OFF -DZOOVANTA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel ${ZOOVANTA_JOBS:-}

if [ "${1:-}" = --seeds ]; then
  "$build/fuzz/fuzz_seeds" fuzz/corpus
  exit 0
fi

findings=0
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  work=$(mktemp -d)
  log="$build/fuzz/$name.log"
  echo "fuzz: $name for ${seconds} s"
  if ! "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
      -artifact_prefix="$build/fuzz/$name-" "$work" "fuzz/corpus/$name" >"$log" 2>&1; then
    echo "fuzz: $name found a failure:"
    grep -v '^#' "$log" | tail -60
    findings=$((findings + 1))
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE' "$log" || true
  rm -rf "$work"
done
if [ "$findings" -ne 0 ]; then
  echo "fuzz: $findings target(s) failed"
  exit 1
fi
echo "fuzz: no target found a failure"
