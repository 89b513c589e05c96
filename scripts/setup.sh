#!/usr/bin/env bash
# Installs the Debian packages one purpose needs, once: apt is only asked when
# one of them is missing, so a second run does nothing. As root it calls
# apt-get itself; as a user, through sudo.
#   scripts/setup.sh [purpose...]     default: build
# Purposes:
#   build     what building and installing the program needs
#   test      the build, GoogleTest, libvterm (a second terminal for the
#             display tests), and what the whole-program tests use (tmux,
#             python3 with the standard library only, pkg-config and dpkg-dev
#             for the package tests), with the real-terminal suite's emulators,
#             the Linux-console suite's QEMU, the web page's build and
#             browser (Chromium), and the Windows build with Wine
#   web       what building the web page needs: emscripten (with its node),
#             the font the page ships and the tools that cut it down
#   windows   the Windows build and its tests: mingw-w64's GCC (posix
#             threads), GoogleTest's sources, Wine, and for the suite in a
#             Wine console window Xvfb with xdotool; zip for the release
#   realterm  the real-terminal suite alone: Xvfb, xdotool, xwd, sway, wtype and
#             the emulators
#   vtconsole the Linux-console suite alone: QEMU (the kernel and busybox it
#             boots are fetched by the suite itself, unpacked, not installed)
#   sanitize  the test packages (g++ brings its sanitizer runtimes)
#   libcxx    clang with libc++, for the build that checks nothing needs libstdc++
#   tidy      clang-format and clang-tidy
#   fuzz      clang with its sanitizer and libFuzzer runtimes
#   bench     Google Benchmark, and bc to measure against
#   package   the .deb tools (dpkg-dev for dpkg-shlibdeps, lintian)
set -euo pipefail

build=(cmake make g++)
# The real-terminal suite: Xvfb with its cookie tool, xdotool for XTEST key
# events, xwd for screenshots, xclip to read a terminal's selection, the
# emulators, Mesa's software OpenGL for kitty and alacritty, a D-Bus session
# bus (dbus-daemon) for xfce4-terminal and gnome-terminal, the font; for foot,
# a Wayland terminal, the sway compositor, wtype for its keys and grim for
# its screenshots.
realterm=(xvfb xauth xdotool x11-apps xclip xterm rxvt-unicode stterm kitty xfce4-terminal
  mlterm gnome-terminal konsole alacritty qterminal terminology foot sway wtype grim
  screen tmux libgl1-mesa-dri dbus-daemon fonts-dejavu-core)
# The Linux-console suite: QEMU for a PC, which brings its firmware.
vtconsole=(qemu-system-x86)
# The web page: emscripten compiles it, the page ships DejaVu Sans Mono,
# cut down by fonttools to the screen's glyphs and packed as WOFF2 (brotli).
web=(cmake make emscripten fonts-dejavu-core python3 python3-fonttools python3-brotli)
# The Windows build: mingw-w64's GCC with posix threads (GoogleTest needs
# std::thread), GoogleTest's sources to build for Windows, Wine 8 (wine64 the
# 64-bit loader, wine the commands), Xvfb and xdotool for the console
# window's keys, tmux for the Unix program's screen to compare with, zip
# and the manual's formatter (man-db, groff-base; col is bsdextrautils')
# for the release.
windows=(cmake make g++-mingw-w64-x86-64-posix googletest wine wine64 xvfb xauth xdotool
  tmux python3 zip man-db groff-base bsdextrautils)
test=("${build[@]}" libgtest-dev libvterm-dev tmux python3 pkg-config dpkg-dev file
  "${realterm[@]}" "${vtconsole[@]}" "${web[@]}" chromium "${windows[@]}")

packages=()
# Packages the Linux-console suite fetches with apt-get download: apt's lists
# must know them.
downloads=()
(($#)) || set -- build
for purpose in "$@"; do
  case "$purpose" in
    build) packages+=("${build[@]}") ;;
    test | sanitize)
      packages+=("${test[@]}")
      downloads=(linux-image-amd64 busybox-static)
      ;;
    realterm) packages+=("${realterm[@]}" python3) ;;
    web) packages+=("${web[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    vtconsole)
      packages+=("${vtconsole[@]}" python3)
      downloads=(linux-image-amd64 busybox-static)
      ;;
    libcxx) packages+=("${test[@]}" clang libc++-dev libc++abi-dev) ;;
    tidy) packages+=("${build[@]}" clang-format clang-tidy) ;;
    fuzz) packages+=("${build[@]}" clang libclang-rt-dev) ;;
    bench) packages+=("${build[@]}" libbenchmark-dev bc python3) ;;
    package) packages+=("${build[@]}" dpkg-dev lintian) ;;
    *)
      echo "setup: unknown purpose '$purpose' (build, test, realterm, vtconsole, web, windows, sanitize, libcxx, tidy, fuzz, bench, package)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
updated=0
if ((${#downloads[@]})) && ! apt-cache show --no-all-versions "${downloads[@]}" >/dev/null 2>&1; then
  "${as_root[@]}" apt-get update -qq
  updated=1
fi
if ((${#missing[@]})); then
  # The same package may stand in several purposes: ask for each once.
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  echo "setup: installing ${missing[*]}" >&2
  ((updated)) || "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
fi
