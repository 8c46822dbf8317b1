#!/usr/bin/env bash
# Builds the Debian package of the console into build/: brindlewick_<version>_<arch>.deb.
# Install it with: apt install ./build/brindlewick_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
cd build
cpack -G DEB
ls -1 "$PWD"/brindlewick_*.deb
