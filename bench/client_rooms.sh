#!/usr/bin/env bash
# Rooms with two real WebSocket clients each, measured on a real dedicated server: the backend
# stand-in, one server pinned to a core of its own, and the clients in load-generator processes
# on the other cores. Prints the server's CPU per room-second, frames per second and frame times
# (from the entry of Engine::Step to its return) over the run once every client is in its room,
# and the clients' latency and bytes; then how every connection ended, as the load generators
# saw it and as the server logged it, the server's warnings by reason, and the load average.
#
# usage: bench/client_rooms.sh ROOMS [SECONDS, default 60] [BUILD DIR, default build]
# env:   SERVER_CORE (default 5), CLIENTS_PER_PROCESS (default 50), OUT (default a temp dir),
#        BREAKDOWN=1 (also print what the first load generator's clients received, by item),
#        ENDS=1 (the load generators log each connection's end as it happens)
set -euo pipefail
rooms=${1:?usage: bench/client_rooms.sh ROOMS [SECONDS] [BUILD DIR]}
seconds=${2:-60}
build=$(cd "${3:-build}" && pwd)
core=${SERVER_CORE:-5}
perProcess=${CLIENTS_PER_PROCESS:-50}
out=${OUT:-$(mktemp -d /tmp/client_rooms.XXXXXX)}
mkdir -p "$out"

server_bin=$build/src/app/zoovanta
standin_bin=$build/tools/standin/zoovanta-standin
loadgen_bin=$build/bench/load_generator/zoovanta-loadgen
source "$(dirname "$0")/children.sh"
require "$server_bin" "$standin_bin" "$loadgen_bin"

cores=$(nproc)
others=$(seq 0 $((cores - 1)) | grep -vx "$core" | paste -sd, -)
loadAtStart=$(cut -d' ' -f1-3 /proc/loadavg)

# Every client waits for another real client: no bot takes the second seat.
"$standin_bin" --bot-after 600 >"$out/standin.out" 2>"$out/standin.err" &
pids+=($!)
for _ in $(seq 100); do [ -s "$out/standin.out" ] && break; sleep 0.1; done
url=$(head -1 "$out/standin.out")
[ -n "$url" ] || { echo "the stand-in printed no URL"; exit 1; }

# Every client comes from 127.0.0.1 but stands for a player of its own: the per-address limit on
# connections waiting for authentication (64) would turn away the start's burst.
SUPABASE_URL=$url SUPABASE_ANON_KEY=sb_publishable_standin_anon key=sb_secret_standin_service \
  IP_ADDRESS=127.0.0.1 INTERNAL_PORT=0 BIND_ADDRESS=127.0.0.1 MAX_UNAUTHENTICATED_PER_ADDRESS=0 \
  taskset -c "$core" "$server_bin" >"$out/server.log" 2>&1 &
server=$!
pids+=($server)
for _ in $(seq 100); do grep -q "Listening on port" "$out/server.log" && break; sleep 0.1; done
grep -q "Listening on port" "$out/server.log" || { echo "the server did not start:"; tail "$out/server.log"; exit 1; }

clients=$((rooms * 2))
processes=$(((clients + perProcess - 1) / perProcess))
for i in $(seq 0 $((processes - 1))); do
  n=$((clients - i * perProcess < perProcess ? clients - i * perProcess : perProcess))
  taskset -c "$others" "$loadgen_bin" --backend "$url" --anon-key sb_publishable_standin_anon \
    --clients "$n" --seconds "$seconds" ${BREAKDOWN:+--breakdown "$BREAKDOWN"} \
    ${ENDS:+--ends "$ENDS"} >"$out/loadgen-$i.out" 2>&1 &
  pids+=($!)
done
loadgens=("${pids[@]:2}")

ticks() { awk '{print $14 + $15}' "/proc/$server/stat"; }
connected() {
  local sum=0 n
  for f in "$out"/loadgen-*.out; do
    n=$(grep -o '[0-9]* connected' "$f" | tail -1 | cut -d' ' -f1)
    sum=$((sum + ${n:-0}))
  done
  echo "$sum"
}

# The window opens once every client is in its room (or half the run has gone) and lasts a
# third of the run, closing before the load generators stop.
started=$(date +%s)
while [ "$(connected)" -lt "$clients" ] && [ $(($(date +%s) - started)) -lt $((seconds / 2)) ]; do
  sleep 1
done
window=$((seconds / 3))
atStart=$(connected)
cpu0=""
frames=""
durations="$out/frame_ms.txt"
: >"$durations"
if command -v perf >/dev/null; then
  # Probes named for this run, so that runs side by side do not remove each other's.
  in="frame_in_$$"
  outProbe="frame_out_$$"
  symbol=_ZN3zoo6engine6Engine4StepEd
  if perf probe -q -x "$server_bin" -a "$in=$symbol" >/dev/null 2>&1 &&
     perf probe -q -x "$server_bin" --no-demangle -a "$outProbe=$symbol%return" >/dev/null 2>&1; then
    # The CPU is counted over the recording alone, by the clock: setting the probes up,
    # attaching them and reading the record take time of their own.
    cpu0=$(ticks) t0=$(date +%s.%N)
    perf record -q -o "$out/frames.data" -e "probe_zoovanta:$in" -e "probe_zoovanta:${outProbe}__return" \
      -p "$server" -- sleep "$window" >/dev/null 2>&1 || true
    cpu1=$(ticks) t1=$(date +%s.%N)
    # Each frame's time from the entry of Engine::Step to its return, in ms.
    perf script -i "$out/frames.data" -F time,event 2>/dev/null | awk -v probe="$in" '
      { t = $1; sub(/:$/, "", t); if (index($2, probe) > 0) start = t; else if (start != "") { printf "%.4f\n", (t - start) * 1000; start = "" } }' \
      >"$durations"
    frames=$(wc -l <"$durations")
  fi
  perf probe -q -d "probe_zoovanta:$in" >/dev/null 2>&1 || true
  perf probe -q -d "probe_zoovanta:${outProbe}__return" >/dev/null 2>&1 || true
fi
if [ -z "$cpu0" ]; then
  cpu0=$(ticks) t0=$(date +%s.%N)
  sleep "$window"
  cpu1=$(ticks) t1=$(date +%s.%N)
fi
atEnd=$(connected)
for pid in "${loadgens[@]}"; do wait "$pid" || true; done

hz=$(getconf CLK_TCK)
awk -v rooms="$rooms" -v c0="$cpu0" -v c1="$cpu1" -v hz="$hz" -v w="$window" -v t0="$t0" -v t1="$t1" -v f="${frames:-0}" \
    -v s="$atStart" -v e="$atEnd" 'BEGIN {
  cpu = (c1 - c0) / hz / (t1 - t0)
  printf "rooms %d, clients connected %d at the window start and %d at its end\n", rooms, s, e
  printf "server CPU %.1f %% of a core, %.2f ms per room-second\n", cpu * 100, cpu * 1000 / rooms
  if (f > 0) printf "server frames per second %.1f\n", f / w
}'
if [ -s "$durations" ]; then
  sort -n "$durations" | awk '{ d[NR] = $1; if ($1 > 1000 / 120) ++over }
    END { printf "frame time p50 %.2f ms, p99 %.2f ms, max %.2f ms, %d of %d frames over 8.33 ms\n",
                 d[int(NR * 0.5) + 1], d[int(NR * 0.99) + 1], d[NR], over, NR }'
fi
cat "$out"/loadgen-*.out | awk '
  /latency/ { gsub(/,/, ""); for (i = 1; i <= NF; ++i) if ($i == "p99") { v = $(i + 1) + 0; if (v > p99) p99 = v } }
  /bytes per client per second/ { sum += $7; ++n }
  /errors$/ && /done/ { errors += $(NF - 1) }
  END { printf "latency p99 (worst process) %.1f ms, bytes per client per second %.0f received, %d errors\n", p99, n ? sum / n : 0, errors }'
[ "${BREAKDOWN:-0}" = 1 ] && grep 'B/s' "$out/loadgen-0.out"
# The load generators close their connections before they exit; give the server a moment to
# read the last close frames.
sleep 1
echo "load average $loadAtStart at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
cat "$out"/loadgen-*.out | awk '
  /connections ended, longest gap/ { ended += $2; gap = $9 + 0 > gap ? $9 + 0 : gap; late += $11 }
  END { printf "load generators: %d connections ended, longest gap between polls %.1f ms, %d gaps over 50 ms\n", ended, gap, late }'
cat "$out"/loadgen-*.out | awk '
  /^\[loadgen\] end / { n = $3; sub(/^\[loadgen\] end +[0-9]+ /, ""); ends[$0] += n }
  END { for (how in ends) printf "%8d  %s\n", ends[how], how }' | sort -rn
echo "server: $(grep -c '\[GameManager\] Match [0-9a-f-]* ended:' "$out/server.log" || true) matches ended"
# Every line the server logs for a connection that ends, and every warning, with the
# connections, rooms and sizes that differ taken out.
generalize() {
  sed -E 's/^\[[^]]*\] \[[a-z]+\] //; s/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/<id>/g;
          s/(onnection|onnections) [0-9]+/\1 <n>/g; s/\([0-9]+ bytes/(<n> bytes/' | sort | uniq -c | sort -rn
}
echo "server: connection ends"
{ grep -E '\[Transport\] (Connection [0-9]+ (closed by|ended|failed)|Cut connection|Closed connection|Closing connection)|\[Server\] Closing connection' \
  "$out/server.log" || true; } | generalize
echo "server: warnings"
{ grep -F '[warning]' "$out/server.log" || true; } | generalize
echo "logs in $out"
