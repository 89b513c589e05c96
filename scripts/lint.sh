#!/usr/bin/env bash
# The house style checks: clang-format must leave every C++ file as it is, and
# clang-tidy (the checks in .clang-tidy) must find nothing in the project's
# sources, tests and benchmarks. Uses the compile commands of
# the test build (build-test/), configuring it when needed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh tidy test bench

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "lint: clang-format would change the files above (run clang-format -i on them)" >&2
  exit 1
fi
echo "lint: clang-format: ${#files[@]} files as they should be"

# The benchmark is configured too, so that its file
# has compile commands; nothing is built.
cmake --preset test -DZORVIK_BENCH=ON >/dev/null
# The Windows platform's own files are built for Windows only (windows/mingw),
# so the test build has no compile commands for them; its pure part is
# checked.
mapfile -t sources < <(git ls-files '*.cpp' | grep -v '^fuzz/' |
  grep -v -E '^windows/(testing/|console_input|console_window|windows_main|windows_output)')
# g++-only warning options in the compile commands mean nothing to clang.
run-clang-tidy -quiet -p build-test -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option \
  "${sources[@]/#/$PWD/}" >build-test/clang-tidy.log 2>&1 || {
  grep -E 'warning:|error:' build-test/clang-tidy.log | sort -u | head -40 >&2
  echo "lint: clang-tidy found the problems above (whole log: build-test/clang-tidy.log)" >&2
  exit 1
}
echo "lint: clang-tidy: ${#sources[@]} files clean"
