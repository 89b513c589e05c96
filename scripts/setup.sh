#!/usr/bin/env bash
# Installs the Debian packages one purpose needs, once: apt is only asked when
# one of them is missing, so a second run does nothing. As root it calls
# apt-get itself; as a user, through sudo.
#   scripts/setup.sh [purpose...]     default: build
# Purposes:
#   build     what building and installing the program needs
#   test      the build, GoogleTest, and what the whole-program tests use
#             (tmux, python3 with the standard library only, pkg-config and
#             dpkg-dev for the package tests), with the real-terminal suite's
#             emulators and the web page's build and browser (Chromium)
#   web       what building the web page needs: emscripten (with its node),
#             the font the page ships and the tools that cut it down
#   realterm  the real-terminal suite alone: Xvfb, xdotool, xwd and the emulators
#   sanitize  the test packages (g++ brings its sanitizer runtimes)
#   libcxx    clang with libc++, for the build that checks nothing needs libstdc++
#   tidy      clang-format and clang-tidy
#   fuzz      clang with its sanitizer and libFuzzer runtimes
#   bench     Google Benchmark, and bc to measure against
#   package   the .deb tools (dpkg-dev for dpkg-shlibdeps, lintian)
set -euo pipefail

build=(cmake make g++)
# The real-terminal suite: Xvfb with its cookie tool, xdotool for XTEST key
# events, xwd for screenshots, the emulators, Mesa's software OpenGL for
# kitty, a D-Bus session bus (dbus-daemon) for xfce4-terminal, the font.
realterm=(xvfb xauth xdotool x11-apps xterm rxvt-unicode stterm kitty xfce4-terminal
  mlterm screen tmux libgl1-mesa-dri dbus-daemon fonts-dejavu-core)
# The web page: emscripten compiles it, the page ships DejaVu Sans Mono,
# cut down by fonttools to the screen's glyphs and packed as WOFF2 (brotli).
web=(cmake make emscripten fonts-dejavu-core python3 python3-fonttools python3-brotli)
test=("${build[@]}" libgtest-dev tmux python3 pkg-config dpkg-dev file "${realterm[@]}"
  "${web[@]}" chromium)

packages=()
(($#)) || set -- build
for purpose in "$@"; do
  case "$purpose" in
    build) packages+=("${build[@]}") ;;
    test | sanitize) packages+=("${test[@]}") ;;
    realterm) packages+=("${realterm[@]}" python3) ;;
    web) packages+=("${web[@]}") ;;
    libcxx) packages+=("${test[@]}" clang libc++-dev libc++abi-dev) ;;
    tidy) packages+=("${build[@]}" clang-format clang-tidy) ;;
    fuzz) packages+=("${build[@]}" clang libclang-rt-dev) ;;
    bench) packages+=("${build[@]}" libbenchmark-dev bc python3) ;;
    package) packages+=("${build[@]}" dpkg-dev lintian) ;;
    *)
      echo "setup: unknown purpose '$purpose' (build, test, realterm, web, sanitize, libcxx, tidy, fuzz, bench, package)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  # The same package may stand in several purposes: ask for each once.
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  echo "setup: installing ${missing[*]}" >&2
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
fi
