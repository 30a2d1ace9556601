#!/usr/bin/env python3
"""Opening a database in the real program, as a person waits for it, beside sqlite3 reading the
same table.

The program runs under its own Xvfb display with openbox (the end-to-end harness's Display), with
HOME and XDG folders in a temporary folder whose library holds one bundle and whose settings
reopen its window at start, as after a quit with that window open. A run counts from the start of
the process until the window's record count shows every record and the program has answered one
more question after it (the records are then drawn: the window's paint events are handled in the
same pass of its event loop). Its CPU seconds come from /proc at that moment, its peak RSS once
it has gone idle after (what the window reads ahead counts); then the process is killed. The
empty program (the same library, no window reopened) is measured the
same way once its library window is up.

The reference, `sqlite3 DB 'select * from data_table' > /dev/null`, runs between the program's
runs (ref, ours, empty, ref, ours, empty ...), under /usr/bin/time -v. Given --app more than once
(a build before and after a change), every round runs each of them after the reference.

Usage: open_bench.py --app BUILD/app/cardexo [--app OTHER] --bundle PATH.cardexo [--rounds 5]
                     [--view form|table]
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "e2e"))
import cardexo_e2e  # noqa: E402  (the harness's display and seeded settings)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_pin  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def ask(path, request):
    """The probe's answer, or None while the program cannot answer yet."""
    return cardexo_e2e.ask_probe(path, request, 30)


def process_figures(pid):
    """CPU seconds (all threads, user + system), peak and current RSS in KiB."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / TICKS
    peak = rss = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                peak = int(line.split()[1])
            elif line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    return cpu, peak, rss


class Home:
    """A HOME with the library holding one bundle; `reopen` says whether its window reopens."""

    def __init__(self, root, bundle, view):
        self.home = os.path.join(root, "home")
        self.runtime = tempfile.mkdtemp(prefix="cxbench-")
        os.chmod(self.runtime, 0o700)
        session = cardexo_e2e.Session.__new__(cardexo_e2e.Session)
        session.home = self.home
        session.runtime = self.runtime
        self.env = cardexo_e2e.Session._environment(session)
        for key in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            os.makedirs(self.env[key], exist_ok=True)
        self.name = os.path.basename(bundle.rstrip("/"))
        databases = os.path.join(self.env["XDG_DATA_HOME"], "Tarsel", "Cardexo", "Databases")
        os.makedirs(databases, exist_ok=True)
        self.bundle = os.path.join(databases, self.name)
        shutil.copytree(bundle, self.bundle)
        self.db = os.path.join(self.bundle, "database.db")
        self.settings = os.path.join(self.env["XDG_CONFIG_HOME"], "Tarsel", "Cardexo.ini")
        os.makedirs(os.path.dirname(self.settings), exist_ok=True)
        self.view = view
        self.probe = os.path.join(self.runtime, "probe")

    def write_settings(self, reopen):
        text = cardexo_e2e.SEED_SETTINGS
        text += f"ListColumn={'true' if self.view == 'table' else 'false'}\n"
        if reopen:
            text += f"DBWindowsToRestore={self.name[:-len('.cardexo')]}\n"
        with open(self.settings, "w") as f:
            f.write(text)


def run_program(app, home, reopen, records, timeout):
    """Seconds until drawn and CPU seconds then; peak and current RSS (KiB) once idle."""
    home.write_settings(reopen)
    if os.path.exists(home.probe):
        os.unlink(home.probe)
    env = dict(home.env, CARDEXO_TEST_PROBE=home.probe)
    want = f"{records} Records"
    start = time.monotonic()
    proc = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, cwd=home.home, start_new_session=True)
    try:
        while True:
            if proc.poll() is not None:
                raise RuntimeError(f"the program ended with status {proc.returncode}")
            if time.monotonic() - start > timeout:
                raise RuntimeError("the program did not show its records in time")
            if reopen:
                got = ask(home.probe, {"q": "widgets", "name": "recordCount"})
                done = got and any(w.get("visible") and w.get("text") == want
                                   for w in got.get("widgets", []))
            else:
                got = ask(home.probe, {"q": "windows"})
                done = got and any(w.get("visible") for w in got.get("windows", []))
            if done:
                break
            time.sleep(0.005)
        ask(home.probe, {"q": "focus"})  # one more pass of the event loop: painted
        seconds = time.monotonic() - start
        cpu, _, _ = process_figures(proc.pid)
        # Work the window starts once drawn (reading ahead for searches) still counts towards its
        # memory: the peak is read once the program has gone idle.
        last, quiet = cpu, 0
        while quiet < 2 and time.monotonic() - start < timeout:
            time.sleep(0.3)
            now, peak, rss = process_figures(proc.pid)
            quiet = quiet + 1 if now - last < 0.03 else 0
            last = now
        return seconds, cpu, peak, rss
    finally:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


def run_reference(db):
    """Wall and CPU seconds and peak RSS (KiB) of sqlite3 reading the whole table."""
    with tempfile.NamedTemporaryFile("r") as out:
        subprocess.run(["/usr/bin/time", "-v", "-o", out.name, "sqlite3", db,
                        "select * from data_table"], stdout=subprocess.DEVNULL, check=True)
        wall = cpu = peak = 0.0
        for line in out.read().splitlines():
            key, _, value = line.strip().partition(": ")
            if key.startswith("Elapsed (wall clock)"):
                for part in value.split(":"):
                    wall = wall * 60 + float(part)
            elif key in ("User time (seconds)", "System time (seconds)"):
                cpu += float(value)
            elif key == "Maximum resident set size (kbytes)":
                peak = int(value)
    return wall, cpu, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True, action="append",
                        help="the program; given twice or more, each is run in every round")
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--view", choices=("form", "table"), default="form")
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()
    print(bench_pin.pin())
    apps = [os.path.abspath(a) for a in args.app]
    records = subprocess.run(["sqlite3", os.path.join(args.bundle, "database.db"),
                              "select count(*) from data_table"],
                             capture_output=True, text=True, check=True).stdout.strip()
    root = tempfile.mkdtemp(prefix="cardexo-open-bench-")
    home = Home(root, args.bundle, args.view)
    display = cardexo_e2e.Display(root, home.env)
    size = os.path.getsize(home.db)
    ours = {app: [] for app in apps}
    empty = {app: [] for app in apps}
    ref, loads = [], []
    try:
        display.start()
        with open(home.db, "rb") as f:  # both read it from the page cache
            while f.read(1 << 24):
                pass
        for app in apps:
            run_program(app, home, False, records, args.timeout)  # warm-up
        for _ in range(args.rounds):
            with open("/proc/loadavg") as f:
                loads.append(f.read().split()[0])
            ref.append(run_reference(home.db))
            for app in apps:
                ours[app].append(run_program(app, home, True, records, args.timeout))
                empty[app].append(run_program(app, home, False, records, args.timeout))
    finally:
        display.stop()
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(home.runtime, ignore_errors=True)

    def med(rows, i):
        return statistics.median(r[i] for r in rows)

    mib = 1024.0
    rwall, rcpu, rpeak = med(ref, 0), med(ref, 1), med(ref, 2)
    print(f"open {records} x 20 ({args.view} view), database.db {size / 1e6:.1f} MB, "
          f"sqlite3 select * {rwall:.2f} s, CPU {rcpu:.2f} s, peak {rpeak / mib:.0f} MiB; "
          f"median of {args.rounds}, load {' '.join(loads)}")
    for app in apps:
        runs, idle = ours[app], empty[app]
        wall, cpu, peak = med(runs, 0), med(runs, 1), med(runs, 2)
        # Ratios pair by pair (the same round), so that a drifting machine shifts both.
        ratio = statistics.median(o[0] / r[0] for o, r in zip(runs, ref))
        cratio = statistics.median(o[1] / r[1] for o, r in zip(runs, ref))
        above = statistics.median(o[2] - e[2] for o, e in zip(runs, idle))
        print(f"  {app}: drawn {wall:.2f} s, ratio {ratio:.2f} (goal 1.3)  CPU {cpu:.2f} s, "
              f"ratio {cratio:.2f}  peak {peak / mib:.0f} MiB, empty program "
              f"{med(idle, 2) / mib:.0f} MiB, window +{above / mib:.0f} MiB = "
              f"{above * 1024 / size:.2f} x file (goal 1.5)")
        print("    runs (drawn s, CPU s, peak KiB): "
              + " | ".join(f"{o[0]:.2f} {o[1]:.2f} {o[2]}" for o in runs)
              + "\n    empty program: "
              + " | ".join(f"{e[0]:.2f} {e[1]:.2f} {e[2]}" for e in idle))
    print("  sqlite3 (s, CPU s, peak KiB): "
          + " | ".join(f"{r[0]:.2f} {r[1]:.2f} {r[2]}" for r in ref))


if __name__ == "__main__":
    main()
