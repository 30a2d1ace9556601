#!/usr/bin/env python3
"""Runs every GoogleTest program of a build, each program's cases in a few processes.

CTest starts a process per test case: about a fifth of a second a case before it starts, and
seconds a case under the sanitizers. Here each program runs in shards (GoogleTest's own
sharding), each shard's cases in one process, several shards at once. A case that fails, or
whose shard ends early or overruns SHARD_TIMEOUT, is run again on its own through CTest, and that
run decides: a case which only fails after other cases of its program (state left in the shared
test home) is told apart from a real failure. A sanitizer report anywhere fails the run.

Every time limit, the tests' own waits included (CARDEXO_TEST_TIME_SCALE), is scaled by how busy
the machine is when the run starts: its load and these shards over its processors. Every third
shard runs with the program's thread pools held to one thread, and the next to two
(CARDEXO_TEST_POOL_THREADS), as on a machine of one or two processors; a case that fails there is
run on its own held so too.

    run-test-programs.py BUILD_DIR JOBS [CTEST_LABEL_EXCLUDE [SHARD_TIMEOUT]]
    run-test-programs.py --time-scale JOBS   (prints the scale for JOBS processes at once)
"""
import collections
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
import time

SCALE = "CARDEXO_TEST_TIME_SCALE"
POOL_THREADS = "CARDEXO_TEST_POOL_THREADS"


def time_scale(jobs):
    """How many times longer than alone a wait may take here: the machine's load over all its
    processors, and `jobs` processes over those this run may use (two a processor count as one
    busy processor: they wait on disks and servers half their time); at least 1. A scale already
    set holds."""
    if os.environ.get(SCALE):
        return float(os.environ[SCALE])
    load = os.getloadavg()[0] / (os.cpu_count() or 1)
    ours = jobs / (2 * len(os.sched_getaffinity(0)))
    return round(min(20.0, max(1.0, load + ours)), 1)


def pool_threads(unit):
    """The pool size of the unit-th shard: none held, one thread, two threads, in turn."""
    return ("", "1", "2")[unit % 3]


REPORT = re.compile(rb"ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error: ")


def programs(build, exclude):
    listing = subprocess.run(
        ["ctest", "--test-dir", build, "--show-only=json-v1", "-LE", exclude],
        check=True, capture_output=True).stdout
    cases = collections.defaultdict(list)
    env = {}
    others = []  # the fuzz targets' corpus runs and the like: CTest runs them as they are
    for test in json.loads(listing)["tests"]:
        command = test.get("command") or []
        if len(command) < 2 or not command[1].startswith("--gtest_filter="):
            others.append(test["name"])
            continue
        cases[command[0]].append(test["name"])
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                env[command[0]] = dict(v.split("=", 1) for v in prop["value"])
    return cases, env, others


SHARD_CASES = 40


def run_program(path, env, shard, shards, out_dir, timeout, threads):
    name = os.path.basename(path)
    result = os.path.join(out_dir, f"{name}-{shard}.json")
    log = os.path.join(out_dir, f"{name}-{shard}.log")
    env = {**os.environ, **env, "GTEST_TOTAL_SHARDS": str(shards), "GTEST_SHARD_INDEX": str(shard),
           POOL_THREADS: threads}
    start = time.monotonic()
    with open(log, "wb") as out:
        try:
            code = subprocess.run([path, "--gtest_output=json:" + result],
                                  cwd=os.path.dirname(path), env=env,
                                  stdout=out, stderr=subprocess.STDOUT, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            code = "timeout"
            if os.path.exists(result):
                os.remove(result)
    seconds = time.monotonic() - start
    with open(log, "rb") as f:
        reported = bool(REPORT.search(f.read()))
    failed = None  # None: the program ended before it wrote its results
    if os.path.exists(result):
        with open(result) as f:
            data = json.load(f)
        failed = [f"{name}.{suite['name']}.{case['name']}"
                  for suite in data["testsuites"] for case in suite["testsuite"]
                  if case.get("failures")]
    return path, shard, code, seconds, reported, failed, log


def rerun_alone(build, names, jobs, threads, timeout):
    """Runs each named case in a process of its own, its pools held to `threads` (empty: not
    held); answers those that fail there too."""
    if not names:
        return []
    pattern = "^(" + "|".join(re.escape(n) for n in names) + ")$"
    failed_log = os.path.join(build, "Testing", "Temporary", "LastTestsFailed.log")
    if os.path.exists(failed_log):
        os.remove(failed_log)
    if threads:
        print(f"  again on their own, the pools held to {threads} thread(s):", flush=True)
    subprocess.run(["ctest", "--test-dir", build, "-j", str(jobs), "--timeout", str(int(timeout)),
                    "--output-on-failure", "-R", pattern], env={**os.environ, POOL_THREADS: threads})
    still = []
    if os.path.exists(failed_log):
        with open(failed_log) as f:
            still = [line.split(":", 1)[1].strip() for line in f if ":" in line]
    return [n for n in names if n in still]


def main():
    if sys.argv[1] == "--time-scale":
        print(time_scale(int(sys.argv[2])))
        return 0
    build, jobs = sys.argv[1], int(sys.argv[2])
    exclude = sys.argv[3] if len(sys.argv) > 3 else "e2e"
    scale = time_scale(jobs)
    os.environ[SCALE] = str(scale)
    timeout = (float(sys.argv[4]) if len(sys.argv) > 4 else 4 * 3600) * scale
    cases, env, others = programs(build, exclude)
    out_dir = tempfile.mkdtemp(prefix="cardexo-test-programs-")
    total = sum(len(v) for v in cases.values())
    print(f"{total} cases in {len(cases)} programs, {jobs} processes at once, time limits x{scale}; "
          f"logs in {out_dir}", flush=True)
    start = time.monotonic()
    reports = []
    suspects = collections.defaultdict(list)  # by the pool size of their shard
    units = [(p, shard, -(-len(cases[p]) // SHARD_CASES))
             for p in cases for shard in range(-(-len(cases[p]) // SHARD_CASES))]
    units_of = {p: shards for p, _, shards in units}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = {pool.submit(run_program, p, env.get(p, {}), shard, shards, out_dir, timeout,
                               pool_threads(unit)): pool_threads(unit)
                   for unit, (p, shard, shards) in enumerate(units)}
        for future in concurrent.futures.as_completed(futures):
            threads = futures[future]
            path, shard, code, seconds, reported, failed, log = future.result()
            if reported:
                reports.append(log)
            if not reported and (failed is None or (code != 0 and not failed)):
                # It ended early, or badly after its cases: each case of the shard is run again
                # on its own (GoogleTest gives a shard every n-th case in the order it lists them).
                failed = cases[path][shard::units_of[path]]
            state = "sanitizer report" if reported else (
                f"{len(failed)} failed" if failed else ("passed" if code == 0 else f"exit {code}"))
            held = f", pools of {threads}" if threads else ""
            print(f"  {os.path.basename(path)} shard {shard}{held}: {seconds:.0f} s, {state}",
                  flush=True)
            suspects[threads] += failed or []
    still = []
    for threads in sorted(set(suspects) | {""}):
        names = sorted(set(suspects[threads])) + (others if threads == "" else [])
        still += rerun_alone(build, names, jobs, threads, 600 * scale)
    suspects = sorted({name for names in suspects.values() for name in names})
    print(f"{total + len(others)} tests in {time.monotonic() - start:.0f} s")
    for name in sorted(set(suspects) - set(still) - set(others)):
        print(f"  passes on its own, fails after its program's other cases: {name}")
    for log in reports:
        print(f"  sanitizer report: {log}")
    for name in still:
        print(f"  FAILED: {name}")
    return 1 if reports or still else 0


if __name__ == "__main__":
    sys.exit(main())
