#!/usr/bin/env bash
# Builds everything and runs every test.
#   scripts/test.sh                  the normal build, in build/
#   scripts/test.sh --sanitize       with AddressSanitizer and UBSan, in build-sanitize/
#   scripts/test.sh --portable-wait  waiting for input with POSIX pselect instead of
#                                    ppoll, as on systems without it, in build-portable/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test

build=build
flags=(-DZORVIK_TESTS=ON -DZORVIK_SANITIZE=OFF -DZORVIK_PORTABLE_WAIT=OFF)
case "${1:-}" in
  --sanitize)
    build=build-sanitize
    flags=(-DZORVIK_TESTS=ON -DZORVIK_SANITIZE=ON -DZORVIK_PORTABLE_WAIT=OFF -DCMAKE_BUILD_TYPE=Debug)
    ;;
  --portable-wait)
    build=build-portable
    flags=(-DZORVIK_TESTS=ON -DZORVIK_SANITIZE=OFF -DZORVIK_PORTABLE_WAIT=ON)
    ;;
  "") ;;
  *)
    echo "test.sh: unknown option '$1' (--sanitize, --portable-wait)" >&2
    exit 2
    ;;
esac
jobs=$(nproc)
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
