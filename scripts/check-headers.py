#!/usr/bin/env python3
"""Compiles every header of the program on its own, so that each one includes what it uses.

    python3 scripts/check-headers.py BUILD_DIR [-j JOBS] [HEADER...]

BUILD_DIR is a configured build (any compiler) with CARDEXO_UNITY=OFF: each header is compiled
with the flags of a source file beside it (its own .cpp where there is one), without the
project's precompiled header. Only the headers given are checked when some are named.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP_DIRS = {"build", ".git", ".ci"}


def headers():
    found = []
    for top in sorted(os.listdir(ROOT)):
        if top.startswith("build") or top in SKIP_DIRS or not os.path.isdir(os.path.join(ROOT, top)):
            continue
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs.sort()
            found += [os.path.join(folder, f) for f in sorted(files) if f.endswith(".h")]
    return found


def flags_of(entry):
    """The compile flags of one compile_commands.json entry, without its inputs and outputs."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept = [args[0]]
    skip_next = False
    for arg in args[1:]:
        if skip_next:
            skip_next = False
        elif arg in ("-o", "-c", "-MT", "-MF", "-include", "-x"):
            skip_next = True
        elif arg in ("-MD", "-MMD", "-Winvalid-pch") or arg == entry["file"]:
            continue
        else:
            kept.append(arg)
    return kept


def commands_by_source(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    by_source = {}
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if path.startswith(ROOT + os.sep) and "_autogen" not in path and "/Unity/" not in path:
            by_source.setdefault(path, entry)
    return by_source


def includes(source, name):
    try:
        with open(source, errors="replace") as f:
            return '"%s"' % name in f.read()
    except OSError:
        return False


def command_for(header, by_source):
    own = os.path.splitext(header)[0] + ".cpp"
    if own in by_source:
        return by_source[own]
    # Otherwise a source of the same folder, or of the nearest folder above or below it; one
    # that includes the header has the include paths it needs.
    name = os.path.basename(header)
    folder = os.path.dirname(header)
    while folder.startswith(ROOT + os.sep):
        near = sorted(s for s in by_source if s.startswith(folder + os.sep))
        if near:
            near.sort(key=lambda s: os.path.dirname(s) != folder)
            users = [s for s in near if includes(s, name)]
            return by_source[(users or near)[0]]
        folder = os.path.dirname(folder)
    return None


# Heaviest first: with clang, a header whose own includes pull in one of these gets it
# precompiled. What the header would include anyway hides nothing, and the check takes half the
# time. (The headers it includes are checked on their own.)
PRECOMPILED = ["QtWidgets/QWidget", "QtCore/QObject", "QtCore/QString"]


def precompile(by_source, folder):
    """{file the header pulls in: precompiled header}, heaviest first; empty but for clang."""
    entry = next((e for e in by_source.values() if "-DQT_WIDGETS_LIB" in flags_of(e)), None)
    if entry is None or "clang" not in os.path.basename(flags_of(entry)[0]):
        return {}
    flags = [f for f in flags_of(entry) if not f.startswith(("-I", "-D", "-W"))]
    flags += ["-DQT_CORE_LIB"]
    made = {}
    for i, name in enumerate(PRECOMPILED):
        header = os.path.join(folder, "pch%d.h" % i)
        with open(header, "w") as f:
            f.write("#include <%s>\n" % name)
        pch = header + ".pch"
        run = subprocess.run(flags + ["-x", "c++-header", header, "-o", pch, "-MD", "-MF", pch + ".d"],
                             capture_output=True, text=True, cwd=entry["directory"])
        if run.returncode == 0:
            with open(pch + ".d") as f:
                files = f.read().replace("\\\n", " ").split()
            # The forwarding header <QtX/Name> is followed by the one that defines the class.
            at = next(i for i, x in enumerate(files) if x.endswith("/" + name))
            made[os.path.realpath(files[at + 1])] = pch
    return made


def pulled_in(flags, source, directory):
    run = subprocess.run(flags + ["-M", "-x", "c++", "-"], input=source, text=True,
                         capture_output=True, cwd=directory)
    return {os.path.realpath(x) for x in run.stdout.replace("\\\n", " ").split()[1:]}


INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
system_closures = {}
system_lock = threading.Lock()


def system_includes(header, flags):
    """The <...> includes of the header and of the project's headers it includes, read as text."""
    dirs = [f[2:] for f in flags if f.startswith("-I")]
    seen, found, todo = set(), set(), [header]
    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        with open(path, errors="replace") as f:
            for kind, name in INCLUDE.findall(f.read()):
                if kind == "<":
                    found.add(name)
                    continue
                for folder in [os.path.dirname(path)] + dirs:
                    candidate = os.path.normpath(os.path.join(folder, name))
                    if os.path.isfile(candidate):
                        todo.append(candidate)
                        break
    return found


def pulls_in(name, flags, directory):
    with system_lock:
        if name in system_closures:
            return system_closures[name]
    files = pulled_in(flags, "#include <%s>\n" % name, directory)
    with system_lock:
        system_closures[name] = files
    return files


def check(header, entry, precompiled):
    # Symbol visibility (a module's inside hides its own) changes nothing a header must include,
    # and Clang takes no precompiled header made with another.
    flags = [f for f in flags_of(entry) if not f.startswith("-fvisibility")]
    source = '#include "%s"\n' % header
    if precompiled:
        files = set()
        for name in system_includes(header, flags):
            files |= pulls_in(name, flags, entry["directory"])
        pch = next((pch for file, pch in precompiled.items() if file in files), None)
        if pch:
            flags += ["-include-pch", pch]
    run = subprocess.run(flags + ["-fsyntax-only", "-x", "c++", "-"], input=source, text=True,
                         capture_output=True, cwd=entry["directory"])
    return run.returncode, run.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count())
    parser.add_argument("headers", nargs="*")
    args = parser.parse_intermixed_args()

    by_source = commands_by_source(args.build)
    if any("/Unity/" in e["file"] for e in json.load(open(os.path.join(args.build, "compile_commands.json")))):
        sys.exit("check-headers: configure %s with -DCARDEXO_UNITY=OFF" % args.build)
    wanted = [os.path.abspath(h) for h in args.headers] or headers()
    jobs = []
    for header in wanted:
        entry = command_for(header, by_source)
        if entry is None:
            # A folder that is not part of this configuration (tests or benchmarks left out).
            continue
        jobs.append((header, entry))

    failed = []
    with tempfile.TemporaryDirectory() as folder, \
            concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        precompiled = precompile(by_source, folder)
        results = pool.map(lambda job: (job[0], *check(*job, precompiled)), jobs)
        for header, code, errors in results:
            if code != 0:
                failed.append(header)
                print("--- %s\n%s" % (os.path.relpath(header, ROOT), errors), end="", flush=True)
    print("check-headers: %d of %d headers do not compile on their own" % (len(failed), len(jobs))
          if failed else "check-headers: all %d headers compile on their own" % len(jobs))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
