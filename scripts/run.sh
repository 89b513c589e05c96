#!/usr/bin/env bash
# Builds the program (build/zorvik) and starts it in this terminal; arguments
# go to the program.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup.sh" build
cd "$top"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
exec "$top/build/zorvik" "$@"
