#!/usr/bin/env python3
"""Keeps the work off the main thread to the two ways platform/README.md describes.

    python3 scripts/check-threads.py [--root DIR]

Looks through the program's sources (every folder but the tests, the benchmarks and the builds)
for the idioms that run work off the main thread or wait on the main thread by spinning or
sleeping. Each place is either one of the two ways themselves (`Background.h`, `LongRun.h`,
`WorkPools.h`) or counted in a row of the table of exceptions in platform/README.md, which names
the file, the idiom with its number of places there and why it stays. Fails on a place that is not
in the table, on a file with another number of places than its row counts, on a row without a
reason, and on a row that names nothing that is still there.
"""
import argparse
import os
import re
import sys

# Each match is one place. The patterns take a name as it is spelled anywhere, not only in one
# call: a pool or thread held in a variable or made by make_unique, `using namespace
# QtConcurrent` and a call split over lines all count. A pointer to a pool or a thread made
# elsewhere (`QThreadPool* pool`) does not: the place that made it counts.
IDIOMS = {
    "std::thread": re.compile(r"\bstd\s*::\s*j?thread\b|\busing\s+std\s*::\s*j?thread\b"),
    "pthread": re.compile(r"\bpthread_create\b"),
    "std::async": re.compile(r"\bstd\s*::\s*async\b"),
    "QThread": re.compile(r"\bQThread\b(?!\s*(?:\*|&|::(?!\s*create\b)))|\bmoveToThread\s*\("),
    "QtConcurrent": re.compile(r"\bQtConcurrent\b"),
    "QThreadPool": re.compile(r"\bQThreadPool\b(?!\s*(?:\*|&|::(?!\s*globalInstance\b)))|"
                              r"\b\w*[pP]ool\s*(?:\(\s*\))?\s*(?:->|\.)\s*(?:try)?[sS]tart\s*\("),
    "QRunnable": re.compile(r"\bQRunnable\b"),
    "detach": re.compile(r"(?:\.|->)\s*detach\s*\(\s*\)"),
    "processEvents": re.compile(r"\bprocessEvents\s*\("),
    "QEventLoop": re.compile(r"\bQEventLoop\b(?!\s*(?:\*|&|::))"),
    "avahi_threaded_poll": re.compile(r"\bavahi_threaded_poll_start\s*\("),
    "sleep": re.compile(r"\bsleep_for\b|\bsleep_until\b|\b(?:u|nano)?sleep\s*\(|"
                        r"\bQThread\s*::\s*[mu]?sleep\b|\bqSleep\b"),
}
# Every idiom holds one of these: a file without any is not read.
WORDS = ("thread", "Thread", "async", "QtConcurrent", "QRunnable", "detach", "processEvents",
         "QEventLoop", "sleep", "Sleep", "ool")

# The two ways themselves.
OWN = {"platform/Background.h", "platform/LongRun.h", "platform/LongRun.cpp",
       "platform/WorkPools.h", "platform/WorkPools.cpp"}
SKIP_TOPS = {"tests", "bench", ".git", ".ci"}
SOURCE = (".cpp", ".h")
README = "platform/README.md"
TABLE_TITLE = "Listed exceptions"


def sources(root):
    for top in sorted(os.listdir(root)):
        if top.startswith("build") or top in SKIP_TOPS or not os.path.isdir(
                os.path.join(root, top)):
            continue
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/")


def code_text(text):
    """A C++ source without its comments, string and character literals, includes and forward
    declarations, each line where it was."""
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))
    text = re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|' r"'(?:\\.|[^'\\\n])*'", 
                  lambda m: blank(m) if m.group(0)[0] == "/" else '""' if m.group(0)[0] == '"'
                  else "''", text, flags=re.S)
    text = re.sub(r"^[ \t]*#[ \t]*include[^\n]*", blank, text, flags=re.M)
    return re.sub(r"\bclass\s+\w+\s*;", blank, text)


def found(root):
    """{(file, idiom): [line of each place]} for every idiom met."""
    places = {}
    for path in sources(root):
        if path in OWN:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        if not any(word in text for word in WORDS):
            continue
        code = code_text(text)
        for idiom, pattern in IDIOMS.items():
            for match in pattern.finditer(code):
                places.setdefault((path, idiom), []).append(code.count("\n", 0, match.start()) + 1)
    return places


def listed(root):
    """{(file, idiom): (places, reason)} from the table after the title, and the malformed
    rows. An idiom is named with its number of places in each file of the row, `QtConcurrent
    (2)`; without a number, one."""
    rows, problems = {}, []
    with open(os.path.join(root, README), encoding="utf-8") as f:
        lines = f.read().split("\n")
    try:
        start = next(i for i, line in enumerate(lines) if TABLE_TITLE in line)
    except StopIteration:
        return rows, [f"{README}: no '{TABLE_TITLE}' table"]
    for line in lines[start + 1:]:
        if line.startswith("#"):
            break
        if not line.startswith("|") or re.match(r"^\|[\s:|-]+\|$", line):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3 or cells[0] == "where":
            continue
        where, idioms, reason = cells
        files = re.findall(r"`([^`]+\.(?:cpp|h))`", where)
        names = []
        for named in (n.strip() for n in idioms.split(",") if n.strip()):
            counted = re.fullmatch(r"`?([^`(]+?)`?\s*(?:\((\d+)\))?", named)
            names.append((counted.group(1), int(counted.group(2) or 1)) if counted else
                         (named, 1))
        if not files or not names:
            problems.append(f"{README}: a row names no file or no idiom: {line}")
            continue
        unknown = [n for n, _ in names if n not in IDIOMS]
        if unknown:
            problems.append(f"{README}: unknown idiom {', '.join(unknown)}: {line}")
        if len(reason) < 10:
            problems.append(f"{README}: a row gives no reason: {line}")
        for path in files:
            for name, count in names:
                if (path, name) in rows:
                    problems.append(f"{README}: {path} ({name}) has two rows")
                rows[(path, name)] = (count, reason)
    return rows, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(
        __file__))))
    root = parser.parse_args().root
    places = found(root)
    rows, problems = listed(root)
    for (path, idiom), lines in sorted(places.items()):
        where = ", ".join(str(n) for n in lines)
        if (path, idiom) not in rows:
            problems.append(f"{path}:{lines[0]}: {idiom} off the two ways of {README}, and not in "
                            f"its table of exceptions (lines {where})")
        elif rows[(path, idiom)][0] != len(lines):
            problems.append(f"{path}:{lines[0]}: {len(lines)} places of {idiom} (lines {where}), "
                            f"its row in the table of {README} lists {rows[(path, idiom)][0]}")
    for (path, idiom) in sorted(rows):
        if (path, idiom) not in places:
            problems.append(f"{README}: the exception {path} ({idiom}) is no longer there")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"work off the main thread: {sum(len(v) for v in places.values())} places in "
          f"{len(places)} listed exceptions, nothing else")
    return 0


if __name__ == "__main__":
    sys.exit(main())
