#!/bin/bash
# Writes the seed corpora of the fuzz targets, tests/fuzz/corpus/<target>/,
# afresh: small inputs that the seed maker (tests/fuzz/seeds/) builds from
# the simulator's fixtures, and the scenario files of scenarios/ for the
# scenario parser. Run it after a change to a fuzzer's input layout or to
# the seeds, and commit the result. The test command runs every target over
# its corpus and over the inputs of its past findings
# (tests/fuzz/regressions/<target>/, kept by hand).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${OQ_BUILD_DIR:-$root/build}
corpus=$root/tests/fuzz/corpus

if [[ ! -f $build/build.ninja ]]; then
  "$root/scripts/build.sh"
fi
ninja -C "$build" oq_fuzz_seeds

rm -rf "$corpus"
mkdir -p "$corpus"
"$build/tests/fuzz/oq_fuzz_seeds" "$corpus"

mkdir -p "$corpus/fuzz_scenario"
for scenario in "$root"/scenarios/*/OQ/SCENARIO.TXT; do
  name=$(basename "$(dirname "$(dirname "$scenario")")")
  cp "$scenario" "$corpus/fuzz_scenario/$name"
done

# The test command finds a target's corpus when it is configured.
cmake "$build" > /dev/null
echo "corpora of $(ls "$corpus" | wc -l) targets in $corpus"
