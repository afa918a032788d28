#!/usr/bin/env bash
# Installs, builds and runs every test. Fails when no test ran.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# Four at a time: most suites wait on servers and children rather than
# compute, and none shares a display, a port or a folder with another.
ctest --preset default --no-tests=error --parallel 4
