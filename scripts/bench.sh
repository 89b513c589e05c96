#!/usr/bin/env bash
# Measures the program on this machine and prints every figure beside its goal:
# start-up against /bin/true and bc, 10,000 conversions against bc, bytes sent to
# a pseudo-terminal per key, line, scroll and session, and peak memory; then the
# radix routines against the standard and C libraries.
#   scripts/bench.sh            the full run (a minute or so)
#   scripts/bench.sh --quick    fewer repetitions
# The program is built as it is shipped (the default preset, in build/); the
# radix benchmark in Release (the bench preset, in build-bench/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh bench
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" >/dev/null
python3 bench/session_bench.py build/zorvik "$@"

echo
echo "== Radix routines (ns per call, ratios) =="
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs" >/dev/null
if [ "${1:-}" = "--quick" ]; then
  python3 bench/ratios.py build-bench/bench/radix_bench --benchmark_min_time=0.05
else
  python3 bench/ratios.py build-bench/bench/radix_bench --benchmark_repetitions=5
fi
