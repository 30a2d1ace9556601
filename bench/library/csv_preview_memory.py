#!/usr/bin/python3
"""Memory of the real program while the CSV import sheet previews a file, under Xvfb with a
window manager (the end-to-end harness): the program is started, its library window waited for
(its peak RSS so far is the idle figure), the file handed over by a second launch as a person's
file manager does, and the sheet's preview waited for; then the peak RSS (VmHWM) of the process,
whole and above the idle figure, against the file's size.

Usage: csv_preview_memory.py PROGRAM CSV... (the program: build/app/cardexo)
"""

import os
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import cardexo_e2e  # noqa: E402


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def preview_shown(s):
    texts = [w.get("text") or "" for w in s.widgets(window="Import CSV")]
    return any(t.startswith("Preview of record") or t == "Empty" for t in texts)


def measure(app, path):
    out = tempfile.mkdtemp(prefix="cardexo-csv-preview-")
    s = cardexo_e2e.Session(os.path.abspath(app), out)
    try:
        s.start()
        s.launch()
        s.wait_window(title="^Databases$", name="MainWindow")
        pid = s.program.proc.pid
        idle = peak_kib(pid)
        started = time.monotonic()
        if (status := s.launch_second(os.path.abspath(path))) != 0:
            raise RuntimeError(f"the second launch ended with status {status}")
        s.wait_window(name="importCSVSheet", timeout=600)
        cardexo_e2e.wait_until(lambda: preview_shown(s), 600, "the preview", check=s.check)
        seconds = time.monotonic() - started
        peak = peak_kib(pid)
    finally:
        s.stop()
    size = os.path.getsize(path)
    print(f"{os.path.basename(path):28} {size / 1e6:8.1f} MB  idle {idle / 1024:5.0f} MiB  "
          f"peak {peak / 1024:6.0f} MiB = {peak * 1024 / size:.2f} x file, above idle "
          f"{(peak - idle) / 1024:6.0f} MiB = {(peak - idle) * 1024 / size:.2f} x file (goal 2)  "
          f"preview shown after {seconds:.1f} s")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    for path in sys.argv[2:]:
        measure(sys.argv[1], path)


if __name__ == "__main__":
    main()
