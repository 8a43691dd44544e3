#!/usr/bin/env bash
# Wall time of the regression runner over a folder of scripts: one script at a time against
# -j N at once. Each figure is the median of RUNS runs after one warm-up, taken in turn
# (serial, parallel, serial, ...) so that a machine that slows down slows both.
#
#   bench/check_jobs.sh VANTEL_BATCH SCRIPT_DIR [N [RUNS]]
#
# Prints both medians and their ratio (parallel / serial); it judges nothing. Whole
# processes are timed, so what a case spends starting its children counts too.
set -euo pipefail
batch=${1:?vantel-batch}
dir=${2:?folder of scripts}
jobs=${3:-2}
runs=${4:-5}

# Seconds one run of vantel-batch --check takes, its output thrown away.
once() {
    local start end
    start=$(date +%s.%N)
    "$batch" --check "$dir" "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { print e - s }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

once >/dev/null
once -j "$jobs" >/dev/null
serial=() parallel=()
for ((i = 0; i < runs; i++)); do
    serial+=("$(once)")
    parallel+=("$(once -j "$jobs")")
done
s=$(printf '%s\n' "${serial[@]}" | median)
p=$(printf '%s\n' "${parallel[@]}" | median)
printf 'serial   %.3f s (median of %d)\n-j %-5s %.3f s\nratio    %.2f\n' "$s" "$runs" "$jobs" "$p" "$(awk -v s="$s" -v p="$p" 'BEGIN { print p / s }')"
