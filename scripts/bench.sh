#!/usr/bin/env bash
# The console's speed against the platform's floors, in one run: each figure beside its floor,
# measured alternately, and their ratio against the goal.
#   scripts/bench.sh [--before BUILD_DIR] [--rounds N]
# Builds build/default's benchmarks first. --before measures a second build's programs too (not
# rebuilt), in the same rounds, for before-and-after figures. Medians of N rounds (default 3);
# absolute figures drift, ratios in one run hold.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

before=""
rounds=3
while [ $# -gt 0 ]; do
  case $1 in
    --before) before=$(cd "$2" && pwd); shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: scripts/bench.sh [--before BUILD_DIR] [--rounds N]" >&2; exit 2 ;;
  esac
done

if [ -z "${DISPLAY:-}" ]; then
  args=(--rounds "$rounds")
  [ -n "$before" ] && args+=(--before "$before")
  exec bash tests/on_display.sh bash "$0" "${args[@]}"
fi

build=$root/build/default
if [ ! -f "$build/build.ninja" ]; then cmake --preset default >/dev/null; fi
cmake --build "$build" --target vantel vantel_bench vantel_sim_jobs vantel_remote_bench \
  floor_bare floor_post floor_pingpong floor_grpc_echo vantel_map_cpu >/dev/null

tmp=$(mktemp -d -t vantel-bench.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
# The console's stores and files go nowhere near the user's.
export VANTEL_REGISTRY=$tmp/user.db VANTEL_MACHINE_REGISTRY=$tmp/machine.db
export XDG_STATE_HOME=$tmp/state XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache
floors=$build/bench

builds=(after)
declare -A dir=([after]=$build)
if [ -n "$before" ]; then builds=(before after); dir[before]=$before; fi
for b in "${builds[@]}"; do "${dir[$b]}/src/vantel" /RegServer >/dev/null 2>&1 || true; done

median() { sort -g | awk '{v[NR]=$1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "nan" || b == "nan" || b == 0) print "n/a"; else printf "%.2f", a/b}'; }
declare -A got

# One measurement of each kind; each prints one number.
dispatch() {  # console / wx, as vantel_bench reports it
  "$1/bench/vantel_bench" 2>/dev/null | awk '/^console \/ wx:/ {print $4}'
}
sim_jobs() {  # "S&how" round trips per second against the simulator
  "$1/bench/vantel_sim_jobs" 100000 "${@:2}" | awk '/^jobs:/ {for (i = 1; i <= NF; ++i) if ($i == "jobs/s;") print $(i-1)}'
}
pingpong() { "$floors/floor_pingpong" 200000 | awk '{print $(NF)}' | tr -d '/s'; }
remote_us() {  # microseconds per remote round trip over the Unix socket
  "$1/bench/vantel_remote_bench" --benchmark_filter=ShowUnixSocket --benchmark_format=csv 2>/dev/null |
    awk -F, '/ShowUnixSocket/ {print $3 / 1000}'
}
echo_us() { "$floors/floor_grpc_echo" 20000 "unix:$tmp/echo.sock" | sed -n 's/.*, \([0-9.]*\) us each/\1/p'; }

for ((r = 1; r <= rounds; ++r)); do
  echo "round $r of $rounds" >&2
  for b in "${builds[@]}"; do
    d=${dir[$b]}
    got[$b.dispatch]+="$(dispatch "$d") "
    got[$b.sim]+="$(sim_jobs "$d") "
    got[$b.quiet]+="$(sim_jobs "$d" --journal-off 2>/dev/null || true) "
    got[$b.remote]+="$(remote_us "$d") "
  done
  got[pingpong]+="$(pingpong) "
  got[echo]+="$(echo_us) "
done
for b in "${builds[@]}"; do
  python3 bench/startup.py --runs $((rounds * 3)) "bare=$floors/floor_bare" "vantel=${dir[$b]}/src/vantel" >"$tmp/startup.$b"
  python3 bench/startup.py --runs $((rounds * 3)) --at-map "$floors/libvantel_map_cpu.so" \
    "bare=$floors/floor_bare" "vantel=${dir[$b]}/src/vantel" >"$tmp/startup.atmap.$b"
done

m() { tr ' ' '\n' <<<"${got[$1]}" | grep -v '^$' | median; }
startup() { sed -n "s/^$2: cpu \([0-9.]*\) ms, peak \([0-9.]*\) MiB/\\$3/p" "$tmp/startup.$1"; }

printf '%-34s %-7s %14s %14s %8s %8s\n' figure build console floor ratio goal
row() { printf '%-34s %-7s %14s %14s %8s %8s\n' "$@"; }
for b in "${builds[@]}"; do
  row "dispatch, console / wx event rate" "$b" "" "" "$(m $b.dispatch)" ">= 2.0"
  row "start-up CPU (ms)" "$b" "$(startup $b vantel 1)" "$(startup $b bare 1)" \
    "$(ratio "$(startup $b vantel 1)" "$(startup $b bare 1)")" "<= 1.2"
  row "  stopped at its map (ms)" "$b" "$(startup "atmap.$b" vantel 1)" "$(startup "atmap.$b" bare 1)" \
    "$(ratio "$(startup "atmap.$b" vantel 1)" "$(startup "atmap.$b" bare 1)")" ""
  row "start-up peak memory (MiB)" "$b" "$(startup $b vantel 2)" "$(startup $b bare 2)" \
    "$(ratio "$(startup $b vantel 2)" "$(startup $b bare 2)")" "<= 1.15"
  row "S&how round trips/s, ping-pong" "$b" "$(m $b.sim)" "$(m pingpong)" "$(ratio "$(m $b.sim)" "$(m pingpong)")" ">= 0.6"
  row "S&how/s, journal / journal off" "$b" "$(m $b.sim)" "$(m $b.quiet)" "$(ratio "$(m $b.sim)" "$(m $b.quiet)")" ">= 0.97"
  row "remote round trip (us), echo" "$b" "$(m $b.remote)" "$(m echo)" "$(ratio "$(m $b.remote)" "$(m echo)")" "<= 1.5"
done
