#!/usr/bin/env bash
# The web page: the program compiled to WebAssembly with emscripten, in a
# folder of static files that any static file server can serve, also under a
# sub-path. Installs what the build needs first (scripts/setup.sh web), once.
#   scripts/web.sh               build build-web/site/ (index.html and its files)
#                                and build-web/zorvik.html, the page in one file
#   scripts/web.sh serve [PORT]  build it, then serve it on http://127.0.0.1:PORT/
#                                (8000) until Ctrl-C
#   scripts/web.sh build DIR [--tests]
#                                build into DIR (DIR/site); with --tests also the
#                                unit tests of the pure modules for node
#                                (DIR/tests/*.js): what ctest's web suites use
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="$top/build-web"
tests=OFF
serve=""
case "${1:-}" in
  "") ;;
  serve)
    serve="${2:-8000}"
    [[ "$serve" =~ ^[0-9]+$ ]] || {
      echo "web: the port must be a number, not '$serve'" >&2
      exit 2
    }
    ;;
  build)
    [ -n "${2:-}" ] || {
      echo "usage: scripts/web.sh build DIR [--tests]" >&2
      exit 2
    }
    out="$(realpath -m "$2")"
    [ "${3:-}" = --tests ] && tests=ON
    ;;
  *)
    echo "usage: scripts/web.sh [serve [PORT] | build DIR [--tests]]" >&2
    exit 2
    ;;
esac

if [ "$tests" = ON ]; then
  bash "$top/scripts/setup.sh" web test # GoogleTest's sources
else
  bash "$top/scripts/setup.sh" web
fi
# Debian's emscripten finds its own node modules (acorn) there, also when
# another node comes first on PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# The tools' output is shown only when they fail.
quietly() {
  local output
  output=$("$@" 2>&1) || {
    printf '%s\n' "$output" >&2
    echo "web: failed: $*" >&2
    exit 1
  }
}
quietly emcmake cmake -S "$top/web/wasm" -B "$out" -DZORVIK_WEB_TESTS="$tests"
quietly cmake --build "$out" -j "$(nproc)"

site="$out/site"
bytes=$(cat "$site"/* | wc -c)
compressed=$(for f in "$site"/*; do gzip -9c "$f"; done | wc -c)
echo "web: $site: $(ls "$site" | wc -l) files, $bytes bytes ($compressed gzip-compressed)"
echo "web: $out/zorvik.html: the page in one file, $(wc -c <"$out/zorvik.html") bytes"
if [ -n "$serve" ]; then
  echo "web: serving on http://127.0.0.1:$serve/ (Ctrl-C stops)"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$serve"
fi
