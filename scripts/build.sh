#!/bin/bash
# Installs missing tools, then configures and builds both trees: the host
# tree (tests under ASan/UBSan, fuzzers, benchmarks) in $OQ_BUILD_DIR
# (default build/) and the PE32+ images in its uefi/ folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${OQ_BUILD_DIR:-$root/build}

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DOQ_WERROR=ON -DOQ_SANITIZE=ON
ninja -C "$build"
