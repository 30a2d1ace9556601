#!/usr/bin/env python3
"""Keeps the work off the main thread to the two ways platform/README.md describes.

    python3 scripts/check-threads.py [--root DIR]

Looks through the program's sources (every folder but the tests, the benchmarks and the builds)
for the idioms that run work off the main thread or wait on the main thread by spinning or
sleeping. Each place is either one of the two ways themselves (`Background.h`, `LongRun.h`) or a
row of the table of exceptions in platform/README.md, which names the file, the idiom and why it
stays. Fails on a place that is not in the table, on a row without a reason, and on a row that
names nothing that is still there.
"""
import argparse
import os
import re
import sys

IDIOMS = {
    "std::thread": re.compile(r"\bstd::j?thread\b"),
    "pthread": re.compile(r"\bpthread_create\b"),
    "std::async": re.compile(r"\bstd::async\b"),
    "QThread": re.compile(r"\bnew QThread\b|\bQThread::create\b|\bmoveToThread\s*\(|"
                          r"public\s+QThread\b"),
    "QtConcurrent": re.compile(r"\bQtConcurrent::\w+"),
    "QThreadPool": re.compile(r"\bnew QThreadPool\b|\bQThreadPool\s+\w+\s*[;({]|"
                              r"\bglobalInstance\(\)\s*->\s*(try)?[sS]tart\b"),
    "QRunnable": re.compile(r"\bQRunnable\b"),
    "detach": re.compile(r"\.detach\s*\(\s*\)"),
    "processEvents": re.compile(r"\bprocessEvents\s*\("),
    "QEventLoop": re.compile(r"\bnew QEventLoop\b|\bQEventLoop\s+\w+\s*[;({]"),
    "avahi_threaded_poll": re.compile(r"\bavahi_threaded_poll_start\s*\("),
    "sleep": re.compile(r"\bsleep_for\b|\bsleep_until\b|\busleep\s*\(|"
                        r"\bQThread::[mu]?sleep\b"),
}
# Every idiom holds one of these: a file without any is not read line by line.
WORDS = ("thread", "Thread", "async", "QtConcurrent", "QRunnable", "detach", "processEvents",
         "QEventLoop", "sleep")

# The two ways themselves.
OWN = {"platform/Background.h", "platform/LongRun.h", "platform/LongRun.cpp"}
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


def code_lines(text):
    """The lines of a C++ source without its comments, string literals and includes."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    for line in text.split("\n"):
        line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
        line = line.split("//", 1)[0]
        yield "" if line.lstrip().startswith("#include") else line


def found(root):
    """{(file, idiom): first line number} for every idiom met."""
    places = {}
    for path in sources(root):
        if path in OWN:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        if not any(word in text for word in WORDS):
            continue
        for number, line in enumerate(code_lines(text), 1):
            for idiom, pattern in IDIOMS.items():
                if pattern.search(line):
                    places.setdefault((path, idiom), number)
    return places


def listed(root):
    """{(file, idiom): reason} from the table after the title, and the malformed rows."""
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
        names = [n.strip().strip("`") for n in idioms.split(",") if n.strip()]
        if not files or not names:
            problems.append(f"{README}: a row names no file or no idiom: {line}")
            continue
        unknown = [n for n in names if n not in IDIOMS]
        if unknown:
            problems.append(f"{README}: unknown idiom {', '.join(unknown)}: {line}")
        if len(reason) < 10:
            problems.append(f"{README}: a row gives no reason: {line}")
        for path in files:
            for name in names:
                rows[(path, name)] = reason
    return rows, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(
        __file__))))
    root = parser.parse_args().root
    places = found(root)
    rows, problems = listed(root)
    for (path, idiom), line in sorted(places.items()):
        if (path, idiom) not in rows:
            problems.append(f"{path}:{line}: {idiom} off the two ways of {README}, and not in "
                            f"its table of exceptions")
    for (path, idiom) in sorted(rows):
        if (path, idiom) not in places:
            problems.append(f"{README}: the exception {path} ({idiom}) is no longer there")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"work off the main thread: {len(places)} listed exceptions, nothing else")
    return 0


if __name__ == "__main__":
    sys.exit(main())
