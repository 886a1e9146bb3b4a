#!/usr/bin/env bash
# Builds the fuzz preset (clang with libFuzzer, AddressSanitizer and UBSan) and runs every fuzz
# target, or the ones named, for SECONDS each, JOBS at a time, from seeds the targets make.
# Usage: scripts/fuzz.sh SECONDS [-jJOBS] [TARGET...]   (TARGET: rom_archive, kernel_state, ...)
# Corpora grow in build/fuzz/corpus/TARGET; a crash leaves its input in build/fuzz/crashes.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [-jJOBS] [TARGET...]}
shift
jobs=$(nproc)
if [ $# -gt 0 ] && [[ $1 == -j* ]]; then
  jobs=${1#-j}
  shift
fi
cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j"$jobs" || exit 1
bin=build/fuzz/fuzz
mkdir -p build/fuzz/corpus build/fuzz/crashes build/fuzz/logs
if [ $# -eq 0 ]; then
  set -- $(cd "$bin" && ls fuzz_* | sed 's/^fuzz_//')
fi

run_one() {
  local name=$1 corpus=build/fuzz/corpus/$1 log=build/fuzz/logs/$1.log
  mkdir -p "$corpus"
  SKV_FUZZ_SEEDS="$corpus" "$bin/fuzz_$name" >/dev/null 2>&1 || { echo "fuzz_$name: making its seeds failed"; return 1; }
  # The readers' refusal lines would drown the run: libFuzzer keeps its own reports.
  "$bin/fuzz_$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="build/fuzz/crashes/$name-" "$corpus" >"$log" 2>&1
  local rc=$?
  local runs cov
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$')
  if [ $rc -eq 0 ]; then
    echo "fuzz_$name: clean, ${runs:-?} runs, coverage ${cov:-?} edges"
  else
    echo "fuzz_$name: FAILED (exit $rc); see $log"
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5
    # The run hid the target's own lines; the crashing input run alone shows them.
    local input
    input=$(grep -o "build/fuzz/crashes/$name-[a-z]*-[0-9a-f]*" "$log" | tail -n 1)
    [ -n "$input" ] && "$bin/fuzz_$name" "$input" 2>&1 | grep -E 'fuzz check failed|runtime error|ERROR: ' | head -3
  fi
  return $rc
}

failed=0
pids=()
for name in "$@"; do
  run_one "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=$((failed + 1))
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
echo "fuzz: $(($# - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
