#!/usr/bin/env bash
# The program for the Windows console, cross-compiled here with mingw-w64
# and tested under Wine. Installs what it needs first (scripts/setup.sh
# windows), once.
#   scripts/windows.sh                 build build-windows/zorvik.exe
#   scripts/windows.sh test            build it with the unit tests of the pure
#                                      modules, run those under Wine, then the
#                                      suite in a Wine console window
#   scripts/windows.sh package         build it and pack build-windows/zorvik-VERSION-windows-x86_64.zip:
#                                      zorvik.exe, the manual as text, the copyright
#   scripts/windows.sh build DIR [--tests]
#                                      build into DIR (what ctest's windows.build does)
#   scripts/windows.sh check DIR UNIX  run the tests of a build made with --tests,
#                                      the suite against the Unix program UNIX
#                                      (what ctest's windows.tests does)
#
# Wine runs in a prefix of its own in the build folder (DIR/wine-prefix),
# with one persistent wineserver (wineserver -p) for the whole run, so that
# each Wine start costs a few hundredths of a second; it is stopped on the
# way out, also when a test fails or the run is interrupted.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="$top/build-windows"
tests=OFF
action=build
case "${1:-}" in
  "") ;;
  test)
    action=test
    tests=ON
    ;;
  package) action=package ;;
  build)
    [ -n "${2:-}" ] || {
      echo "usage: scripts/windows.sh build DIR [--tests]" >&2
      exit 2
    }
    out="$(realpath -m "$2")"
    [ "${3:-}" = --tests ] && tests=ON
    ;;
  check)
    [ -n "${2:-}" ] && [ -n "${3:-}" ] || {
      echo "usage: scripts/windows.sh check DIR UNIX-PROGRAM" >&2
      exit 2
    }
    out="$(realpath -m "$2")"
    unix="$(realpath -m "$3")"
    action=check
    ;;
  *)
    echo "usage: scripts/windows.sh [test | package | build DIR [--tests] | check DIR UNIX-PROGRAM]" >&2
    exit 2
    ;;
esac

bash "$top/scripts/setup.sh" windows

# The tools' output is shown only when they fail.
quietly() {
  local output
  output=$("$@" 2>&1) || {
    printf '%s\n' "$output" >&2
    echo "windows: failed: $*" >&2
    exit 1
  }
}

build() {
  quietly cmake -S "$top/windows/mingw" -B "$out" \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DZORVIK_WINDOWS_TESTS="$tests" -DZORVIK_WERROR="${ZORVIK_WERROR:-OFF}"
  quietly cmake --build "$out" -j "$(nproc)"
  local exe="$out/zorvik.exe"
  # Nothing but what Windows itself ships: the system's DLLs and its C runtime.
  local dlls
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | sort -f | tr '\n' ' ')
  echo "windows: $exe: $(stat -c %s "$exe") bytes, needs ${dlls% }"
}

# Wine for the tests: its own prefix (made once, a few seconds) and one
# persistent server, stopped by the trap.
export WINEDEBUG=-all
# No Mono or Gecko: nothing here uses .NET or HTML, and Wine would offer to
# download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
start_wine() {
  export WINEPREFIX="$out/wine-prefix"
  # Wine keeps its server's socket in a folder under TMPDIR and leaves the
  # folder behind when the server ends: it gets one of this run's own,
  # removed with the server.
  wine_tmp=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-wine.XXXXXX")
  export TMPDIR=$wine_tmp
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$wine_tmp"' EXIT
  trap 'exit 130' INT TERM HUP
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    quietly timeout 120 wineboot -i
  fi
  # Status 2: one runs already for this prefix, which serves as well.
  wineserver -p </dev/null >/dev/null 2>&1 || [ $? -eq 2 ]
}

# The unit tests under Wine, then the suite in a Wine console window: the
# suite runs both, on its display.
check() {
  start_wine
  local status=0 started=$SECONDS
  timeout 900 /usr/bin/python3 "$top/windows/windows_test.py" --build "$out" --unix "$unix" \
    --unit-tests --results "$out/windows-results" || status=1
  echo "windows: the tests took $((SECONDS - started)) s"
  exit $status
}

package() {
  local version
  version=$(sed -n 's/^project(zorvik VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
  local name="zorvik-$version-windows-x86_64"
  local stage="$out/package/$name"
  rm -rf "$out/package"
  mkdir -p "$stage"
  cp "$out/zorvik.exe" "$stage/"
  # The manual as plain text, lines ended as Windows text files end them.
  MANWIDTH=80 man -l -E ascii "$top/doc/zorvik.1" 2>/dev/null | col -bx | sed 's/$/\r/' >"$stage/zorvik.txt"
  sed 's/$/\r/' "$top/packaging/debian/copyright" >"$stage/COPYRIGHT.txt"
  rm -f "$out/$name.zip"
  (cd "$out/package" && TZ=UTC zip -q -X -r "$out/$name.zip" "$name")
  echo "windows: $out/$name.zip: $(stat -c %s "$out/$name.zip") bytes"
}

case "$action" in
  build) build ;;
  test)
    build
    # The Unix program, whose screen the Windows one must match.
    bash "$top/scripts/setup.sh" build
    (cd "$top" && cmake --preset default >/dev/null &&
      cmake --build --preset default -j "$(nproc)" >/dev/null)
    unix="$top/build/zorvik"
    check
    ;;
  check) check ;;
  package)
    build
    package
    ;;
esac
