#!/usr/bin/env bash
# Installs what the build and the tests need, once: Debian packages are only
# asked for when one of them is missing, so a second run does nothing.
set -euo pipefail

packages=(cmake make g++ clang lld libclang-rt-14-dev libgtest-dev libgmock-dev
  libbenchmark-dev tmux bc)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
