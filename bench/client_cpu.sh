#!/usr/bin/env bash
# The real client's CPU on a machine without a GPU: a window of 1080 x 1920 on an Xvfb server of
# its own (so every picture goes through software), against the backend stand-in and a dedicated
# server on this machine. Measures two things, each over SECONDS once it has settled:
#   match  the scripted player (ZOOVANTA_AUTOPLAY=1) in a match against a bot, from 15 s after
#          the match scene came;
#   home   the same player's client started again on its stored session, idle at the home
#          screen, from 10 s after the start.
# Prints the client's CPU (% of one core, from /proc) and its frames per second (a uprobe on
# Engine::Step, when perf is there) for each.
#
# usage: bench/client_cpu.sh [SECONDS, default 20] [BUILD DIR, default build]
# env:   CLIENT_CORE (pins the client to this core), OUT (default a temp dir), and any of SDL's
#        hints for a comparison (e.g. SDL_FRAMEBUFFER_ACCELERATION=0)
set -euo pipefail
seconds=${1:-20}
build=$(cd "${2:-build}" && pwd)
out=${OUT:-$(mktemp -d /tmp/client_cpu.XXXXXX)}
mkdir -p "$out/home"

program=$build/src/app/zoovanta
standin=$build/tools/standin/zoovanta-standin
source "$(dirname "$0")/children.sh"
require "$program" "$standin"

# Waits up to $2 seconds for the file $1 to hold a line matching $3.
wait_for() {
  local until=$(($(date +%s) + $2))
  while [ "$(date +%s)" -lt "$until" ]; do
    grep -qE "$3" "$1" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}

# 90 % of the screen is the window: 1080 x 1920.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1200x2134x24 -nolisten tcp -noreset >"$out/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 10 number <&"$fd" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$number

"$standin" --bot-after 2 >"$out/standin.out" 2>"$out/standin.err" &
pids+=($!)
wait_for "$out/standin.out" 10 '^http://' || { echo "the stand-in did not start"; exit 1; }
url=$(head -1 "$out/standin.out")

# Clients send a local test token to 127.0.0.1, so the server is reached by another address.
env key=sb_secret_standin_service SUPABASE_URL="$url" SUPABASE_ANON_KEY=sb_publishable_standin_anon \
  IP_ADDRESS=127.0.0.2 INTERNAL_PORT=0 BIND_ADDRESS=127.0.0.2 DISPLAY= \
  "$program" >"$out/server.log" 2>&1 &
pids+=($!)
wait_for "$out/server.log" 30 'Listening on port' || { echo "the server did not start"; exit 1; }

# The client's own home, so that its stored session and preferences stay in this run.
client() {
  exec env -u key -u SUPABASE_SERVICE_ROLE_KEY -u SUPABASE_KEY HOME="$out/home" \
    XDG_CONFIG_HOME="$out/home/.config" XDG_DATA_HOME="$out/home/.local/share" \
    DBUS_SESSION_BUS_ADDRESS= SUPABASE_URL="$url" SUPABASE_ANON_KEY=sb_publishable_standin_anon \
    ${CLIENT_CORE:+taskset -c "$CLIENT_CORE"} "$program" "$@"
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Measures the process $1 over $seconds and prints "<what>: CPU x % of a core, y frames/s".
measure() {
  local pid=$1 what=$2 frames="" probe="client_step_$$"
  local c0 c1
  c0=$(ticks "$pid")
  if command -v perf >/dev/null &&
     perf probe -q -x "$program" -a "$probe=_ZN3zoo6engine6Engine4StepEd" >/dev/null 2>&1; then
    perf stat -x, -e "probe_zoovanta:$probe" -p "$pid" -o "$out/$what.frames" -- sleep "$seconds" \
      >/dev/null 2>&1 || true
    frames=$(cut -d, -f1 "$out/$what.frames" | grep -E '^[0-9]+$' | head -1 || true)
    perf probe -q -d "probe_zoovanta:$probe" >/dev/null 2>&1 || true
  else
    sleep "$seconds"
  fi
  c1=$(ticks "$pid")
  awk -v c0="$c0" -v c1="$c1" -v hz="$(getconf CLK_TCK)" -v s="$seconds" -v f="${frames:-0}" \
      -v what="$what" 'BEGIN {
    printf "%s: client CPU %.1f %% of a core", what, (c1 - c0) / hz / s * 100
    if (f > 0) printf ", %.1f frames/s", f / s
    printf "\n" }'
}

ZOOVANTA_AUTOPLAY=1 client >"$out/match.log" 2>&1 &
match=$!
pids+=($match)
wait_for "$out/match.log" 180 'ScriptedPlayer\] matchmaking -> match' ||
  { echo "the match did not start; see $out/match.log"; exit 1; }
sleep 15
measure "$match" match
# Its session is stored since the login; the rest of the match is not needed.
kill "$match" 2>/dev/null || true
wait "$match" 2>/dev/null || true

client >"$out/home.log" 2>&1 &
home=$!
pids+=($home)
sleep 10
measure "$home" home
echo "logs in $out"
