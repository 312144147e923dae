# Sourced by the bench scripts: the processes they start (their ids in `pids`) are stopped when
# the script ends, however it ends; `require FILE...` stops at once when a program is missing.
pids=()
# SIGINT: a server stops at once; SIGTERM would let its live matches play out first.
cleanup() {
  for pid in "${pids[@]}"; do kill -INT "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

require() {
  for bin; do
    [ -x "$bin" ] || { echo "missing $bin: build it first"; exit 2; }
  done
}
