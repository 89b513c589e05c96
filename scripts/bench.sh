#!/usr/bin/env bash
# Measures the program on this machine and prints every figure beside its goal:
# start-up against /bin/true and bc, 10,000 conversions against bc, bytes sent to
# a pseudo-terminal per key, line, scroll and session, and peak memory; then the
# radix routines against the standard and C libraries.
#   scripts/bench.sh            the full run (a minute or so)
#   scripts/bench.sh --quick    fewer repetitions
# The program is built as it is shipped (the default RelWithDebInfo build, in
# build-bench-program/); the radix benchmark in Release, in build-bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh bench
jobs=$(nproc)

cmake -S . -B build-bench-program -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench-program -j "$jobs" --target zorvik >/dev/null
python3 bench/session_bench.py build-bench-program/zorvik "$@"

echo
echo "== Radix routines (ns per call, ratios) =="
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZORVIK_BENCH=ON >/dev/null
cmake --build build-bench -j "$jobs" --target radix_bench >/dev/null
if [ "${1:-}" = "--quick" ]; then
  python3 bench/ratios.py build-bench/bench/radix_bench --benchmark_min_time=0.05
else
  python3 bench/ratios.py build-bench/bench/radix_bench --benchmark_repetitions=5
fi
