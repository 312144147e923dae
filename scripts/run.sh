#!/usr/bin/env bash
# Sets up, builds and runs the whole game on this machine: the backend stand-in, a dedicated
# server registered with it, and the client in a window. Without a display the client says so
# and plays one scripted match headless. Arguments go to the client. Ctrl-C (or closing the
# window) stops everything.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZOOVANTA_BUILD:-build}"
scripts/setup.sh "$build"
cmake --build "$build" --parallel ${ZOOVANTA_JOBS:-} --target zoovanta zoovanta-standin

# Absolute, so the second player's printed command runs from any folder.
build_dir=$(cd "$build" && pwd)
program="$build_dir/src/app/zoovanta"
standin="$build_dir/tools/standin/zoovanta-standin"
anon_key=sb_publishable_standin_anon
service_key=sb_secret_standin_service
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/zoovanta-run.XXXXXX")
pids=()
# SIGINT: the server stops at once; SIGTERM would let its live matches play out first.
stop() {
  for pid in "${pids[@]}"; do kill -INT "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT TERM

# Waits up to $2 tenths of a second for the file $1 to hold a line matching $3.
wait_for() {
  for _ in $(seq "$2"); do
    grep -qE "$3" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The stand-in on the client's default backend address when that port is free, else any port.
# A lone player gets a bot after 10 seconds; new players start with 100 trophies.
for port in 54321 0; do
  "$standin" --port "$port" --bot-after 10 --profile-trophies 100 \
    >"$run_dir/standin.out" 2>"$run_dir/standin.log" &
  standin_pid=$!
  if wait_for "$run_dir/standin.out" 50 '^http://'; then break; fi
  kill "$standin_pid" 2>/dev/null || true
done
pids+=("$standin_pid")
url=$(head -n 1 "$run_dir/standin.out")
[[ "$url" == http://* ]] || { echo "zoovanta: the backend stand-in did not start" >&2; exit 1; }

# Clients send a local test token to 127.0.0.1, so the server is reached by another loopback
# address.
env key="$service_key" SUPABASE_URL="$url" SUPABASE_ANON_KEY="$anon_key" \
  IP_ADDRESS=127.0.0.2 INTERNAL_PORT=0 BIND_ADDRESS=127.0.0.2 \
  "$program" >"$run_dir/server.log" 2>&1 &
pids+=($!)
if ! wait_for "$run_dir/server.log" 300 '\[Server\] Listening on port'; then
  echo "zoovanta: the dedicated server did not start; see $run_dir/server.log" >&2
  exit 1
fi

echo "zoovanta: backend stand-in at $url; dedicated server log: $run_dir/server.log"
echo "zoovanta: a second player (press Play within 10 s of the first, or each gets a bot):"
printf '    env -u key -u SUPABASE_SERVICE_ROLE_KEY -u SUPABASE_KEY ZOOVANTA_PREFERENCES=%q SUPABASE_URL=%q SUPABASE_ANON_KEY=%q %q\n' \
  "$run_dir/second.json" "$url" "$anon_key" "$program"
client=(env -u key -u SUPABASE_SERVICE_ROLE_KEY -u SUPABASE_KEY SUPABASE_URL="$url"
  SUPABASE_ANON_KEY="$anon_key" ZOOVANTA_PREFERENCES="$run_dir/first.json")
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  client+=(ZOOVANTA_SCREENSHOTS="$run_dir/pictures")
fi
"${client[@]}" "$program" "$@"
