#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the fuzz preset, in build-fuzz, with
# the address and undefined-behaviour sanitizers) and runs each one for a bounded time from its
# seed corpus in fuzz/corpus/<target>/. Fails when any target finds a fault.
#   FUZZ_SECONDS=60      time per target (default 60)
#   scripts/fuzz.sh radix_fuzz ...   only these targets
# New inputs go to <build>/fuzz/corpus/<target>/, findings (crashes, check
# failures, leaks, time-outs) to <build>/fuzz/findings/; the committed corpus
# is only read. Targets run side by side, each logging to <build>/fuzz/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh fuzz

seconds=${FUZZ_SECONDS:-60}
build=build-fuzz

if (($#)); then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

cmake --preset fuzz -DZORVIK_WERROR="${ZORVIK_WERROR:-OFF}" >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}" >/dev/null

out="$build/fuzz"
mkdir -p "$out/findings"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "fuzz/corpus/$t"
  # Dictionaries, where a target has one, help it past multi-byte tokens.
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=("-dict=fuzz/$t.dict")
  "$out/$t" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/findings/$t-" \
    "$out/corpus/$t" "fuzz/corpus/$t" >"$out/$t.log" 2>&1 &
  pids+=($!)
done

failed=()
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t.log" | grep -o '[0-9]*$' || true)
    echo "fuzz: $t: no finding in ${seconds}s (${runs:-?} inputs)"
  else
    failed+=("$t")
    echo "fuzz: $t: FINDING, see $out/$t.log and $out/findings/" >&2
    grep -E -A12 'check failed|ERROR: |==ERROR|SUMMARY' "$out/$t.log" | head -40 >&2 || true
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
