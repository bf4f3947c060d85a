#!/usr/bin/env bash
# Runs ./run.sh test inside a minimal Debian 12 root (apt, git, sudo and certificates only), as a
# user's new machine would: a package that only the build machine has fails here.
#   scripts/fresh-root-test.sh [COMMAND]    default COMMAND: ./run.sh test
# Needs root (mmdebstrap, chroot, bind mounts). The committed HEAD of this checkout is cloned into
# the root's /root/project, a folder only root may enter, as a user's private checkout is.
# DORKA_FRESH_ROOT_KEEP=1 keeps the root folder for a look afterwards.
# DORKA_FRESH_ROOT_SHARE=DIR makes the host's folder DIR the root's /root/out, to carry files (a
# package built in one root) to the host or to another root.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command=${1:-./run.sh test}

die() { printf 'fresh-root-test: %s\n' "$*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "needs root (mmdebstrap, chroot and bind mounts); run it as root or with sudo"
if ! command -v mmdebstrap >/dev/null 2>&1; then
  echo "fresh-root-test: installing mmdebstrap"
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq mmdebstrap >/dev/null; } ||
    die "cannot install mmdebstrap with apt-get"
fi

work=$(mktemp -d /var/tmp/dorka-fresh-root.XXXXXX)
root=$work/root
mounts=(proc sys dev dev/pts var/cache/apt/archives)
share=${DORKA_FRESH_ROOT_SHARE:-}
if [ -n "$share" ]; then
  [ -d "$share" ] || die "DORKA_FRESH_ROOT_SHARE=$share is not a folder"
  share=$(cd "$share" && pwd)
fi

unmount_all() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount -l "$root/${mounts[i]}" 2>/dev/null || true
  done
}
cleanup() {
  unmount_all
  local m
  for m in "${mounts[@]}"; do
    if mountpoint -q "$root/$m" 2>/dev/null; then
      echo "fresh-root-test: $root/$m is still mounted; leaving $work in place" >&2
      return
    fi
  done
  [ "${DORKA_FRESH_ROOT_KEEP:-0}" = 1 ] && { echo "fresh-root-test: kept $work"; return; }
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "fresh-root-test: building a minimal Debian 12 root in $root"
mmdebstrap --variant=apt --include=git,ca-certificates,sudo bookworm "$root" >"$work/mmdebstrap.log" 2>&1 ||
  { tail -n 20 "$work/mmdebstrap.log" >&2; die "mmdebstrap failed"; }
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

if git -C "$here" rev-parse --git-dir >/dev/null 2>&1; then
  git clone -q "$here" "$root/root/project"
else
  mkdir "$root/root/project"
  tar -C "$here" --exclude=./build --exclude=./demo -cf - . | tar -C "$root/root/project" -xf -
fi

# The host's package cache serves the root's apt too: the same Debian 12 packages, fetched once.
mkdir -p /var/cache/apt/archives/partial
for m in "${mounts[@]}"; do
  mkdir -p "$root/$m"
  mount --bind "/$m" "$root/$m"
done
if [ -n "$share" ]; then
  mounts+=(root/out)
  mkdir -p "$root/root/out"
  mount --bind "$share" "$root/root/out"
fi

echo "fresh-root-test: $command (as root in /root/project)"
status=0
# DORKA_JOBS goes in: a machine shared by several builds caps each one's jobs.
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  ${DORKA_JOBS:+DORKA_JOBS=$DORKA_JOBS} /bin/bash -c "cd /root/project && $command" || status=$?
echo "fresh-root-test: $command -> exit $status"
exit "$status"
