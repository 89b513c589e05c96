#!/usr/bin/env bash
# Tries the README's two commands as a new user would: builds a minimal
# Debian 12 (debootstrap --variant=minbase: apt and nothing else) in a chroot,
# copies this checkout in (the files git tracks, as they are in the working
# tree), runs the run command (with its input at an end, so the program draws
# its first screen and ends) and then the test command inside it, then builds
# the Debian package, installs it with apt and runs the installed program;
# it reports each step's time. Everything is mounted in a private mount namespace, so
# nothing stays mounted when the script ends, however it ends.
#   sudo scripts/fresh-debian.sh [--user] [--keep DIR]
#     --user      run the two commands as an ordinary user with sudo, not as root
#     --keep DIR  build the chroot in DIR and leave it there (default: a
#                 temporary folder, removed at the end)
# Needs root (debootstrap, chroot, mounts) and takes several minutes: it is
# not part of CI. The mirror is the one this machine's apt uses.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

as_user=0
keep=""
while (($#)); do
  case "$1" in
    --user) as_user=1 ;;
    --keep)
      keep=$2
      shift
      ;;
    *)
      echo "usage: $0 [--user] [--keep DIR]" >&2
      exit 2
      ;;
  esac
  shift
done
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-debian: needs root (debootstrap and chroot); try: sudo $0" >&2
  exit 1
fi

# Inside the private mount namespace: the real work.
if [ "${FRESH_DEBIAN_INNER:-}" != 1 ]; then
  command -v debootstrap >/dev/null || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
  }
  if [ -n "$keep" ]; then
    root=$keep
    mkdir -p "$root"
  else
    root=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-fresh-debian.XXXXXX")
    trap 'rm -rf --one-file-system "$root"' EXIT
    chmod 755 "$root"  # apt's own user must reach its folders inside
  fi
  FRESH_DEBIAN_INNER=1 FRESH_ROOT=$root FRESH_AS_USER=$as_user \
    unshare --mount --propagation private "$0"
  exit $?
fi

root=$FRESH_ROOT
# The mirror apt uses here: the first deb.debian.org-like URI of the main
# archive in the deb822 sources, else the classic sources.list.
mirror=$(awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 !~ /security/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian

seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f s", b - a}'; }

if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "fresh-debian: debootstrap --variant=minbase bookworm from $mirror into $root"
  t0=$(seconds)
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
    tail -20 "$root.debootstrap.log" >&2
    exit 1
  }
  rm -f "$root.debootstrap.log"
  echo "fresh-debian: minimal system ready in $(elapsed "$t0" "$(seconds)")"
fi

# Mounts the chroot needs for tests that use pseudo-terminals, X and /proc;
# all vanish with this namespace.
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
mount -t tmpfs tmpfs "$root/dev/shm"
mount -t tmpfs tmpfs "$root/tmp"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The checkout: the files git tracks, as they stand in the working tree.
rm -rf "$root/src/zorvik"
mkdir -p "$root/src/zorvik"
git -C "$top" ls-files -z | tar -C "$top" --null -T - -cf - | tar -C "$root/src/zorvik" -xf -
echo "fresh-debian: checkout copied ($(git -C "$top" ls-files | wc -l) files, $(git -C "$top" rev-parse --short HEAD))"

run_in() {
  if [ "$FRESH_AS_USER" = 1 ]; then
    chroot "$root" /usr/sbin/runuser -u tester -- env HOME=/home/tester bash -c "$1"
  else
    chroot "$root" env HOME=/root bash -c "$1"
  fi
}
if [ "$FRESH_AS_USER" = 1 ]; then
  chroot "$root" bash -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq sudo >/dev/null
    id tester >/dev/null 2>&1 || useradd -m -s /bin/bash tester
    echo "tester ALL=(ALL) NOPASSWD: ALL" >/etc/sudoers.d/tester
    chown -R tester: /src/zorvik'
  echo "fresh-debian: running as user tester, with sudo"
fi

status=0
echo "fresh-debian: run command: scripts/run.sh </dev/null"
t0=$(seconds)
if run_in 'cd /src/zorvik && scripts/run.sh </dev/null' >"$root/run.out" 2>&1; then
  echo "fresh-debian: run command passed in $(elapsed "$t0" "$(seconds)"); it printed:"
  sed 's/^/    /' "$root/run.out" | tail -8
else
  status=1
  echo "fresh-debian: run command FAILED after $(elapsed "$t0" "$(seconds)"):" >&2
  tail -30 "$root/run.out" >&2
fi

echo "fresh-debian: test command: scripts/test.sh"
t0=$(seconds)
if run_in 'cd /src/zorvik && scripts/test.sh' >"$root/test.out" 2>&1; then
  echo "fresh-debian: test command passed in $(elapsed "$t0" "$(seconds)"):"
  grep -E 'tests passed|Total Test time' "$root/test.out" | sed 's/^/    /'
else
  status=1
  echo "fresh-debian: test command FAILED after $(elapsed "$t0" "$(seconds)"):" >&2
  grep -E 'Failed|\*\*\*|Error|error:' "$root/test.out" | tail -30 >&2
fi
echo "fresh-debian: the Debian package: scripts/setup.sh package; cpack -G DEB; apt install; zorvik --version"
t0=$(seconds)
if run_in 'cd /src/zorvik && scripts/setup.sh package && cmake -S . -B build >/dev/null &&
    cmake --build build -j "$(nproc)" >/dev/null && cd build && cpack -G DEB >/dev/null &&
    ls *.deb && sudo_=$( [ "$(id -u)" -eq 0 ] || echo sudo ) &&
    $sudo_ env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./zorvik_*.deb >/dev/null &&
    command -v zorvik && zorvik --version && man -w zorvik 2>/dev/null; true' >"$root/package.out" 2>&1 &&
  grep -q '^zorvik 1\.1$' "$root/package.out"; then
  echo "fresh-debian: package built, installed with apt and run in $(elapsed "$t0" "$(seconds)"):"
  sed 's/^/    /' "$root/package.out" | grep -v '^    debconf'
else
  status=1
  echo "fresh-debian: the package FAILED after $(elapsed "$t0" "$(seconds)"):" >&2
  tail -20 "$root/package.out" >&2
fi

# Whatever the tests left running in the chroot (they should leave nothing)
# would keep its mounts alive: end it.
for proc in /proc/[0-9]*; do
  [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -9 "${proc#/proc/}" 2>/dev/null
done
exit "$status"
