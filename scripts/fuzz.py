#!/usr/bin/env python3
"""Runs every fuzz target of the build for a chosen time and prints a table.

    scripts/fuzz.py [--time SECONDS] [--jobs N] [--only REGEX] [--build DIR]

Each target starts from its seeds (tests/fuzz/corpus/<target>/) and the
inputs of its past findings (tests/fuzz/regressions/<target>/), which are only
read; what the run finds goes to <build>/fuzz-run/<target>/corpus, and the
inputs of findings (crashes, leaks, timeouts, out-of-memory) to
<build>/fuzz-run/<target>/findings. A target that stops on a finding is
started again until its time is used up. N targets run at once (each one
process); the machine is shared, so keep N well below the number of cores.

The table gives per target: executions, executions per second, the coverage
libFuzzer reports at the end (edges, features), and the findings. The exit
status is 1 when any target found something.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def fuzz_targets(build):
    """The fuzz targets the test command knows, with their executables."""
    out = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True, capture_output=True, text=True)
    targets = {}
    for test in json.loads(out.stdout).get("tests", []):
        name = test["name"]
        if not name.startswith("fuzz_"):
            continue
        for arg in test.get("command", []):
            if os.path.basename(arg) == name and os.path.isfile(arg) and os.access(arg, os.X_OK):
                targets[name] = arg
    return targets


def run_target(name, exe, seconds, build):
    work = os.path.join(build, "fuzz-run", name)
    corpus = os.path.join(work, "corpus")
    findings = os.path.join(work, "findings")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(corpus)
    os.makedirs(findings)
    inputs = [d for d in (os.path.join(ROOT, "tests", "fuzz", kind, name) for kind in ("corpus", "regressions"))
              if os.path.isdir(d)]
    env = dict(os.environ)
    # A small quarantine keeps the long runs' memory in bounds; use-after-free
    # is still caught within it.
    env.setdefault("ASAN_OPTIONS", "quarantine_size_mb=32:malloc_context_size=20")
    executions = 0
    coverage = features = 0
    started = time.monotonic()
    run = 0
    while True:
        left = int(seconds - (time.monotonic() - started))
        if left <= 0:
            break
        run += 1
        log = os.path.join(work, f"log-{run}.txt")
        with open(log, "w") as out:
            proc = subprocess.run(
                [exe, f"-max_total_time={left}", "-max_len=8192", "-timeout=30", "-rss_limit_mb=4096",
                 "-print_final_stats=1", f"-artifact_prefix={findings}/", corpus] + inputs,
                env=env, stdout=subprocess.DEVNULL, stderr=out)
        with open(log, errors="replace") as f:
            text = f.read()
        runs = re.findall(r"stat::number_of_executed_units:\s*(\d+)", text)
        if runs:
            executions += int(runs[-1])
        else:
            # A run that ended on a finding prints no final stats.
            counts = re.findall(r"^#(\d+)\s", text, re.M)
            executions += int(counts[-1]) if counts else 0
        cov = re.findall(r"cov: (\d+) ft: (\d+)", text)
        if cov:
            coverage, features = (int(x) for x in cov[-1])
        if proc.returncode == 0:
            break
    elapsed = max(time.monotonic() - started, 1e-9)
    found = sorted(f for f in os.listdir(findings) if re.match(r"(crash|leak|timeout|oom|slow-unit)-", f))
    return {"target": name, "executions": executions, "per_second": executions / elapsed, "coverage": coverage,
            "features": features, "findings": found, "seconds": elapsed}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--time", type=int, default=60, help="seconds per target (default 60)")
    parser.add_argument("--jobs", type=int, default=4, help="targets at once (default 4)")
    parser.add_argument("--only", default="", help="only the targets whose names match this regular expression")
    parser.add_argument("--build", default=os.environ.get("OQ_BUILD_DIR", os.path.join(ROOT, "build")))
    args = parser.parse_args()

    targets = {n: e for n, e in fuzz_targets(args.build).items() if re.search(args.only, n)}
    if not targets:
        sys.exit("no fuzz targets found; build first (scripts/build.sh)")
    print(f"{len(targets)} targets, {args.time} s each, {args.jobs} at a time", flush=True)
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(lambda item: run_target(item[0], item[1], args.time, args.build),
                                sorted(targets.items())))

    header = f"{'target':<30} {'executions':>12} {'exec/s':>9} {'coverage':>9} {'features':>9}  findings"
    print(header)
    print("-" * len(header))
    for r in results:
        found = ", ".join(r["findings"]) if r["findings"] else "none"
        print(f"{r['target']:<30} {r['executions']:>12,} {r['per_second']:>9,.0f} {r['coverage']:>9,} "
              f"{r['features']:>9,}  {found}")
    print(f"\ncoverage: edges of the target's instrumented code libFuzzer reports at the end; "
          f"findings under {os.path.join(args.build, 'fuzz-run')}/<target>/findings")
    sys.exit(1 if any(r["findings"] for r in results) else 0)


if __name__ == "__main__":
    main()
