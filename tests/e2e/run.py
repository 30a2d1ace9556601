#!/usr/bin/python3
"""Runs one end-to-end scenario: run.py [--app PROGRAM] [--out FOLDER] FILE.py NAME

FILE.py holds `def scenario_NAME(s)`. The program is --app, or CARDEXO_E2E_APP when set (a
sanitizer build, say). On failure the screenshot, the program's stderr and its data folders stay in
--out and their paths are printed; on success --out keeps only the program's stderr.
"""

import argparse
import importlib.util
import os
import shutil
import sys
import time
import traceback

sys.dont_write_bytecode = True  # no __pycache__ folders in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cardexo_e2e  # noqa: E402


SKIPPED = 77  # CTest's SKIP_RETURN_CODE for these tests


def load(path, name):
    sys.path.insert(0, os.path.dirname(path))  # the scenario's neighbours, such as steps.py
    spec = importlib.util.spec_from_file_location(os.path.basename(path)[:-3], path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    scenario = getattr(module, "scenario_" + name, None)
    if scenario is None:
        sys.exit(f"{path} has no scenario_{name}")
    return scenario


def tail(path, lines=80):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", default=None)
    parser.add_argument("--out", default=None)
    parser.add_argument("file")
    parser.add_argument("name")
    args = parser.parse_args()
    app = os.environ.get("CARDEXO_E2E_APP") or args.app
    if not app or not os.access(app, os.X_OK):
        sys.exit(f"no program to run: {app!r} (pass --app or set CARDEXO_E2E_APP)")
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "import"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing; run scripts/setup-deps.sh --tests")
    stem = os.path.basename(args.file)[:-3]
    outdir = os.path.abspath(args.out or os.path.join("e2e-out", f"{stem}.{args.name}"))
    shutil.rmtree(outdir, ignore_errors=True)
    scenario = load(os.path.abspath(args.file), args.name)

    started = time.monotonic()
    s = cardexo_e2e.Session(os.path.abspath(app), outdir)
    failure = None
    try:
        s.start()
        scenario(s)
        s.check()
    except cardexo_e2e.ScenarioSkipped as e:
        print(f"skipped {stem}.{args.name}: {e}")
        return SKIPPED
    except Exception as e:  # noqa: BLE001 - every failure is reported the same way
        failure = e
        # The scenario's own lines say where it stopped; the helpers' frames only add noise.
        here = os.path.dirname(os.path.abspath(__file__))
        frames = [f for f in traceback.extract_tb(e.__traceback__)
                  if not f.filename.startswith(here + os.sep) or "/scenarios/" in f.filename]
        print("".join(traceback.format_list(frames)) + f"{type(e).__name__}: {e}")
        shot = s.screenshot("failure")
        print(f"\nFAILED {stem}.{args.name} after {time.monotonic() - started:.1f} s: {e}")
        print(f"screenshot: {shot or 'none could be taken'}")
        print(f"data and settings: {s.root}")
    finally:
        s.stop()
    if s.program:
        # A memory fault reported while the program was being ended still fails the scenario.
        report = s.program.fault_report()
        if report and failure is None:
            failure = cardexo_e2e.ProgramDied(report)
            print(f"FAILED {stem}.{args.name}: the program reported a memory fault:\n{report}")
    for i in range(1, s.launches + 1):
        for path in (os.path.join(outdir, f"cardexo-{i}.stderr"),
                     os.path.join(outdir, f"cardexo-{i}-second.stderr")):
            if failure and os.path.exists(path):
                print(f"\n--- program stderr: {path} (last lines) ---\n{tail(path)}")
    if failure:
        return 1
    shutil.rmtree(s.root, ignore_errors=True)
    print(f"passed {stem}.{args.name} in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
