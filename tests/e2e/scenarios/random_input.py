"""A seeded stream of real clicks and keys into the program's windows. The program runs in a
mount namespace of its own where everything but the scenario's folders is read-only, without a
network, and with xdg-open and xdg-email that open nothing: random keys in a file dialog or a
menu can change nothing outside the test.

Each seed prints itself and every input as it is sent; the same seed sends the same inputs, so a
failure replays (timing aside) with

    CARDEXO_RANDOM_SEEDS=SEED CARDEXO_RANDOM_SECONDS=N python3 tests/e2e/run.py \\
        --app build-sanitize/app/cardexo tests/e2e/scenarios/random_input.py random_input

CI runs the default seeds for a short while; CARDEXO_RANDOM_SECONDS (per seed) and
CARDEXO_RANDOM_SEEDS (comma-separated, or "time" for one from the clock) make a longer run by hand
(run it with run.py as above, or give ctest a --timeout of its own)."""

import os
import random
import shlex
import subprocess
import time

import steps
from cardexo_e2e import ScenarioFailure, ScenarioSkipped, wait_until

DEFAULT_SEEDS = "81,8104,20261216"
DEFAULT_SECONDS = 35

TEAM = [
    {"Name": "Ann Archer", "Company": "Zeta", "City": "Oslo"},
    {"Name": "Bob Brown", "Company": "Alpha", "City": "Rome"},
    {"Name": "Cy Cole", "Company": "Beta", "City": "Lima"},
]

# Keys a person presses, weighted towards what moves around and edits. Ctrl+Q is left out: the
# run ends itself; every other command, menu and window key is in.
KEYS = (["Tab"] * 6 + ["shift+Tab"] * 3 + ["Return"] * 5 + ["Escape"] * 5 + ["BackSpace"] * 3
        + ["Delete", "Up", "Down", "Left", "Right", "Home", "End", "Page_Up", "Page_Down",
           "space", "ctrl+a", "ctrl+c", "ctrl+v", "ctrl+x", "ctrl+z", "ctrl+shift+z", "ctrl+n",
           "ctrl+w", "ctrl+f", "ctrl+1", "ctrl+2", "ctrl+p", "ctrl+e", "ctrl+d", "ctrl+t",
           "alt+f", "alt+e", "alt+r", "alt+v", "alt+b", "alt+d", "alt+w", "alt+h", "alt+F4",
           "F1", "F2", "menu"])
TEXTS = ["Ann", "42", "3.5", "-7", "2024-02-29", "31/12/1999", "x@y.z", "http://a.b", "é ü ß",
         "  ", "0", "1e309", "'; drop table x; --", "%s%n", "\\\\"]


def private_prefix(s):
    """A prefix that starts the program where only the scenario's folders can be written."""
    unshare = ["unshare", "--user", "--map-root-user", "--mount", "--net"]
    try:
        tried = subprocess.run([*unshare, "true"], capture_output=True, text=True, timeout=20)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise ScenarioSkipped(f"no mount namespace here: {e}")
    if tried.returncode != 0:
        raise ScenarioSkipped(f"no mount namespace here: {tried.stderr.strip()}")
    root, run = s.home.rsplit("/home", 1)[0], os.path.dirname(s.probe_path)
    bin_dir = os.path.join(root, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    for tool in ("xdg-open", "xdg-email", "sensible-browser", "x-www-browser"):
        path = os.path.join(bin_dir, tool)
        with open(path, "w") as f:
            f.write("#!/bin/sh\necho \"$0 $*\" >> \"$HOME/opened.log\"\nexit 0\n")
        os.chmod(path, 0o755)
    outside = os.path.join(os.path.dirname(root), "outside-probe")
    q = shlex.quote
    script = f"""
root={q(root)}; run={q(run)}
mount --bind "$root" "$root"; mount --bind "$run" "$run"
for mp in $(awk '{{print $5}}' /proc/self/mountinfo); do
  case "$mp" in /proc*|/sys*|/dev*|"$root"|"$run") continue;; esac
  mount -o remount,bind,ro "$mp" 2>/dev/null || true
done
if touch {q(outside)} 2>/dev/null; then echo "the folders outside are still writable" >&2; exit 97; fi
export PATH={q(bin_dir)}:"$PATH" TMPDIR="$root/tmp"
mkdir -p "$TMPDIR"
exec "$@"
"""
    return [*unshare, "sh", "-ec", script, "private"]


def seeds():
    text = os.environ.get("CARDEXO_RANDOM_SEEDS", DEFAULT_SEEDS)
    return [int(time.time()) if t.strip() == "time" else int(t) for t in text.split(",") if t.strip()]


class Inputs:
    """One seed's stream: each input chosen from the seed alone, logged before it is sent."""

    def __init__(self, s, seed, log, prefix):
        self.s, self.rng, self.log, self.count = s, random.Random(seed), log, 0
        self.prefix = prefix

    def note(self, text):
        self.count += 1
        line = f"{self.count:5d} {text}"
        print(line, flush=True)
        self.log.write(line + "\n")
        self.log.flush()

    def one(self):
        s, rng = self.s, self.rng
        roll = rng.random()
        # Chosen before the windows are asked for, so that the stream is the seed's alone.
        fx, fy, pick, key, text = rng.random(), rng.random(), rng.random(), rng.choice(KEYS), \
            rng.choice(TEXTS)
        if roll < 0.45:
            shown = [w for w in s.windows() if w["w"] > 20 and w["h"] > 20]
            if not shown:
                self.note("key Escape (no window)")
                s.key("Escape")
                return
            active = [w for w in shown if w.get("active")]
            w = active[0] if active and pick < 0.8 else shown[int(pick * len(shown)) % len(shown)]
            x, y = int(w["x"] + fx * (w["w"] - 1)), int(w["y"] + fy * (w["h"] - 1))
            button = 3 if roll < 0.06 else 1
            double = 0.06 <= roll < 0.12
            self.note(f"click {x},{y} button {button}{' double' if double else ''} "
                      f"in {w['window']!r}")
            s.click((x, y), button=button, double=double)
        elif roll < 0.85:
            self.note(f"key {key}")
            if key == "alt+F4":
                # Closing the library with no database window open quits, as asked.
                s.program.quitting = True
                s.key(key)
                deadline = time.monotonic() + 5
                while s.program.proc.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.1)
                if s.program.proc.poll() is not None:
                    s.wait_exit(5)
                    self.note("the program ended with its last window; started again")
                    s.launch(prefix=self.prefix)
                else:
                    s.program.quitting = False
                return
            s.key(key)
        else:
            self.note(f"type {text!r}")
            s.type(text)


def end_run(s, inputs):
    """Ends a seed's run as a person would: out of whatever is open, then Ctrl+Q. A program held
    by a dialog that Escape does not close is ended by force; a crash or report fails."""
    for _ in range(4):
        s.check()
        s.key("Escape")
    inputs.note("key ctrl+q (end of run)")
    s.program.quitting = True
    s.key("ctrl+q")
    deadline = time.monotonic() + 20
    while s.program.proc.poll() is None and time.monotonic() < deadline:
        time.sleep(0.1)
    if s.program.proc.poll() is None:
        print("the program did not end at Ctrl+Q; ended by force", flush=True)
        s.kill()
        return
    s.wait_exit(5)


def scenario_random_input(s):
    seconds = float(os.environ.get("CARDEXO_RANDOM_SECONDS", DEFAULT_SECONDS))
    prefix = private_prefix(s)
    # Something to work on, made by script; only the random inputs run in the private mounts.
    steps.database_with_records(s, "Team", TEAM)
    s.quit()
    total = 0
    for seed in seeds():
        print(f"=== seed {seed}, {seconds:g} s", flush=True)
        with open(os.path.join(s.outdir, f"inputs-{seed}.log"), "w") as log:
            inputs = Inputs(s, seed, log, prefix)
            s.launch(prefix=prefix)
            end = time.monotonic() + seconds
            try:
                while time.monotonic() < end:
                    inputs.one()
                    s.check()
                end_run(s, inputs)
            except Exception:
                print(f"=== seed {seed} failed after input {inputs.count}; its inputs: "
                      f"{log.name}", flush=True)
                raise
            total += inputs.count
    print(f"=== {total} inputs, no fault", flush=True)
    if not total:
        raise ScenarioFailure("no input was sent")
