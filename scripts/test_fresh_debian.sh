#!/usr/bin/env bash
# Runs every test in a fresh minimal Debian RELEASE (trixie: Debian 13,
# bookworm: Debian 12), as CI does after the run on its own machine: makes
# it with debootstrap from this machine's apt mirror, copies this tree in as
# git sees it (no build folders), mounts what the tests need and runs
# `bash scripts/test.sh` in it as root; the display suites start their own
# servers there, and sway runs as an ordinary user. However it ends,
# nothing of it is left. Prints the time each step took.
# Needs root and debootstrap (scripts/setup.sh installs it).
# Usage: test_fresh_debian.sh RELEASE
set -euo pipefail
cd "$(dirname "$0")/.."
release=${1:?usage: test_fresh_debian.sh RELEASE (trixie, bookworm)}
[ "$(id -u)" = 0 ] || {
    echo "test_fresh_debian.sh: needs root (debootstrap, chroot, mounts)" >&2
    exit 1
}
source scripts/fresh_debian.sh

step_started=$(date +%s)
started=$step_started
took() {
    local now
    now=$(date +%s)
    echo "test_fresh_debian: $release: $1 took $((now - step_started)) s" >&2
    step_started=$now
}

fresh_debian_make "$release"
took "debootstrap"
fresh_debian_mount
tree=/usr/src/qrgen
mkdir -p "$fresh_root$tree"
# Tracked and new files as they are now, without what git ignores.
git ls-files -z --cached --others --exclude-standard |
    tar -c --null --files-from=- --ignore-failed-read | tar -x -C "$fresh_root$tree"
in_root bash "$tree/scripts/setup.sh"
took "the packages"
in_root bash "$tree/scripts/build.sh"
took "the build"
in_root bash "$tree/scripts/test.sh"
took "the tests"
echo "test_fresh_debian: $release: every test passed, in $(($(date +%s) - started)) s in all" >&2
