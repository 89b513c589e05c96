#!/usr/bin/env bash
# Builds everything and runs every test.
#   scripts/test.sh             the normal build, in build-test/
#   scripts/test.sh --sanitize  with AddressSanitizer and UBSan, in build-sanitize/
#   scripts/test.sh --libcxx    with clang and libc++, in build-libcxx/
#   scripts/test.sh --portable-wait  waiting for input with POSIX pselect
#                               instead of ppoll, as on systems without it,
#                               in build-portable/
# Further arguments go to ctest (e.g. -R Decoder, -L realterm, -LE realterm).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=test
case "${1:-}" in
  --sanitize | --libcxx | --portable-wait)
    preset=${1#--}
    shift
    ;;
esac
bash scripts/setup.sh "${preset/portable-wait/test}"
jobs=$(nproc)
cmake --preset "$preset" -DZORVIK_WERROR="${ZORVIK_WERROR:-OFF}" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs" "$@"
