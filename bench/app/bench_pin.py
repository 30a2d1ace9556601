"""The processors a benchmark runs on: those of BENCH_CPUS (default "0,1", two as a small machine
has; "all" leaves the run unpinned), taken by this process and so by every program it starts."""

import os


def pin():
    """Pins this process as bench/support/pinned.sh does and answers the line that says where it
    runs and the machine's load."""
    cpus = os.environ.get("BENCH_CPUS", "0,1")
    if cpus != "all":
        chosen = set()
        for part in cpus.split(","):
            first, _, last = part.partition("-")
            chosen.update(range(int(first), int(last or first) + 1))
        os.sched_setaffinity(0, chosen)
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    on = ",".join(str(c) for c in sorted(os.sched_getaffinity(0)))
    return f"load average {load} on {os.cpu_count()} processors; bench on processors {on}"
