#!/bin/bash
# The test command: builds everything, then runs every test (host tests
# under ASan/UBSan on the simulated firmware, short fuzz runs, and the
# image tests on OVMF under QEMU). Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${OQ_BUILD_DIR:-$root/build}
export OQ_BUILD_DIR=$build

"$root/scripts/build.sh"

cd "$build"
set +e
ctest --output-on-failure --no-tests=error -j"$(nproc)" 2>&1 | tee ctest.log
status=${PIPESTATUS[0]}
set -e
if [[ $status -ne 0 ]]; then
  # ctest lists the failed tests after its summary; repeat the summary last.
  grep -E '^[0-9]+% tests passed' ctest.log || echo "ctest failed with status $status"
fi
exit "$status"
