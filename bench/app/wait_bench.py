#!/usr/bin/env python3
"""What a person waits for in the real program, from the click or key to the answer on screen,
beside a reference run in the same rounds.

Every program runs under its own Xvfb display with openbox and its own HOME (the end-to-end
harness's Session), all of them at once, so that the rounds alternate event by event:
reference, program 1, program 2, reference, ... A time counts from just before the key or click
is sent (xdotool) until the probe sees the answer and has answered one more question after it
(the window's paint events are handled in that pass of its event loop); its CPU seconds are the
process's (all threads, user + system, from /proc) over the same span. The reference's come
from its wait status (wait4), its wall time from the clock around it.

Rows (pick with --rows; each needs a bundle of its size, made with cardexo-make-bundle):
  export    CSV export of 100k x 20: Return in the save dialog until the success alert is up,
            beside `sqlite3 -csv DB 'select * from data_table' > FILE`; the alert comes one
            second after the file is written (a pause the program keeps): shown with and without.
  sort      1M in the table: a click on a column header until the re-sorted rows are drawn (the
            sort buttons' texts change in the same pass; the rows are checked after).
  search    1M: Return in the search field until the count of the found records is drawn
            (another word each round, then the field emptied: all again).
  import    a typed CSV file of 100k x 12 made by the bench (text, large text, number, time,
            date, date and time, e-mail, link, phone, check box, choice, fixed seed): Import…
            in the File menu, the file chosen in the dialog, until the sheet shows it (read);
            the first row taken as names and each column's type chosen in the sheet, each until
            shown (mapping); Import clicked until the success alert (import, one second after
            the database is made: shown with and without). Beside `sqlite3 NEW.db .import
            --csv` into a table of as many typed columns; read + import is what both do.
  sync      the cloud folder, nothing changed since the last sync and every record changed
            there (as by another computer): a click on Sync until the success alert, beside
            sqlite3 attaching both copies and writing the merged table into a new file.
  scroll    1M in the table: Page Down, then the Down arrow, until the rows or the current row
            moved are drawn,
  group     1M with three groups of 100k: a click on another group in the groups bar until its
            count and first row are drawn,
  next      1M in the card form: the Down arrow in the card list until the form shows the next
            record; these three beside bare_table_reference (a bare QTableView of as many rows
            with a list of groups, driven the same way; its next record is the Down arrow in its
            table).

Usage: wait_bench.py --app BUILD/app/cardexo [--app OTHER] --maker BUILD/bench/store/cardexo-make-bundle
                     [--bare BUILD/bench/record_views/bare_table_reference]
                     [--rows export,sort,search,sync,import,scroll,group,next] [--rounds 5]
                     [--sync-records 10000] [--import-records 100000]
"""

import argparse
import ctypes
import json
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e", "scenarios"))
import cardexo_e2e  # noqa: E402
from cardexo_e2e import wait_until  # noqa: E402
import steps  # noqa: E402
sys.path.insert(0, HERE)
import bench_pin  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
PAUSE = 1.0  # before a success alert
POLL = 0.003  # how often an answer is asked for while a span is timed, at first
LATE = 0.02  # later, as a share of the time so far: a long span is not swamped by questions
STEADY = 0.01  # the import's spans: its answers are asked for this often all along
# A folder: each timed span is also recorded with perf (call graphs) into it.
PROFILE = os.environ.get("WAIT_BENCH_PROFILE")
# How perf unwinds (dwarf is whole but heavy: a long span may swamp perf; "fp" is light).
CALL_GRAPH = os.environ.get("WAIT_BENCH_CALL_GRAPH", "dwarf,16384")
# A folder: each timed span's flushes and renames are also counted (perf stat) into it.
SYSCALLS = os.environ.get("WAIT_BENCH_SYSCALLS")


def cpu_seconds(pid, fine=False):
    """All threads' user + system seconds; fine: the running threads' scheduler nanoseconds
    (ticks are too coarse for a key's answer, and a thread that ends meanwhile is not in it)."""
    if fine:
        total = 0
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (FileNotFoundError, ProcessLookupError):
                pass
        return total / 1e9
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def reference(command, shell=False):
    """Wall and CPU seconds of a command (and of what it waited for), to the microsecond:
    /usr/bin/time's hundredths are a sixth of the sqlite3 merge of 10k records."""
    args = ["sh", "-c", command] if shell else command
    start = time.monotonic()
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise subprocess.CalledProcessError(proc.returncode, args)
    return wall, usage.ru_utime + usage.ru_stime


class Program:
    """One build's program in its own session, with a database in its library."""

    def __init__(self, app, root, label):
        self.app = app
        self.label = label
        self.profiles = 0
        self.bare = False
        self.s = cardexo_e2e.Session(app, os.path.join(root, label))
        self.s.start()

    def put_bundle(self, source, name):
        target = self.s.bundle(name)
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copytree(source, target)
        return target

    def settings(self, **values):
        for key, value in values.items():
            self.s.set_setting(key, value)

    def launch_with_window(self, name, records, table=False):
        self.settings(DBWindowsToRestore=name, ListColumn="true" if table else "false")
        self.s.launch(wait_window=False)
        self.s.widget(name="recordCount", text=f"{records} Records", timeout=300)

    def timed(self, act, done, what, timeout=120, fine=False, steady=POLL):
        """Seconds and CPU seconds from act() until done() and one more probe answer, done()
        asked every `steady` seconds or LATE of the time so far, whichever is longer (asked ever
        more seldom, as wait_until does, an answer would be seen up to a quarter of a second
        late, and times that the program answers while its event loop runs would bunch on the
        instants asked)."""
        pid = self.s.program.proc.pid
        perf = None
        if PROFILE:  # a profile of the span, not timed: perf's own cost is in it
            self.profiles += 1
            out = f"{PROFILE}/{self.label}-{what.replace(' ', '_')}-{self.profiles}.data"
            perf = subprocess.Popen(["perf", "record", "-e", "cpu-clock", "-F", "999", "-g",
                                     "--call-graph", CALL_GRAPH, "-p", str(pid), "-o", out],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)
        counter = None
        if SYSCALLS:  # counted by tracepoints: strace would slow every call of every thread
            self.profiles += 1
            out = f"{SYSCALLS}/{self.label}-{what.replace(' ', '_')}-{self.profiles}.txt"
            calls = ("fsync", "fdatasync", "sync_file_range", "rename", "renameat2",
                     "copy_file_range", "openat", "pread64", "pwrite64")
            events = ",".join(f"syscalls:sys_enter_{c}" for c in calls)
            counter = subprocess.Popen(["perf", "stat", "-e", events, "-p", str(pid), "-o", out],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)
        cpu = cpu_seconds(pid, fine)
        start = time.monotonic()
        act()
        deadline = time.monotonic() + timeout
        while not done():
            self.s.check()
            if time.monotonic() > deadline:
                raise cardexo_e2e.ScenarioFailure(f"timed out waiting for {what}")
            time.sleep(max(steady, (time.monotonic() - start) * LATE))
        # One more answer: the pass of the event loop that paints what done() saw.
        if QuickProbe.of(self.s).modal(self.s) is None:
            self.s.ask({"q": "focus"})
        figures = time.monotonic() - start, cpu_seconds(pid, fine) - cpu
        for tracer in (perf, counter):
            if tracer:
                tracer.send_signal(signal.SIGINT)
                tracer.wait()
        return figures

    def stop(self):
        if self.s.program and self.s.program.proc.poll() is None:
            self.s.program.quitting = True
        self.s.stop()


def report(title, ref, runs, pause=False):
    """ref: [(wall, cpu)], runs: {label: [(wall, cpu)]}: medians and per-round ratios."""
    def med(rows, i, less=0.0):
        return statistics.median(r[i] - less for r in rows)
    line = f"{title}: reference {med(ref, 0):.3f} s (CPU {med(ref, 1):.3f} s)" if ref else title
    print(line)
    for label, rows in runs.items():
        text = f"  {label}: {med(rows, 0):.3f} s, CPU {med(rows, 1):.3f} s"
        if ref:
            ratio = statistics.median(o[0] / r[0] for o, r in zip(rows, ref))
            cratio = statistics.median(o[1] / r[1] if r[1] else 0 for o, r in zip(rows, ref))
            text += f"; over the reference {ratio:.2f}, CPU {cratio:.2f}"
            if pause:
                bare = statistics.median((o[0] - PAUSE) / r[0] for o, r in zip(rows, ref))
                text += f"; without the {PAUSE:.0f}-s pause {med(rows, 0, PAUSE):.3f} s, {bare:.2f}"
        print(text)
        print("    runs (s, CPU s): " + " | ".join(f"{w:.3f} {c:.3f}" for w, c in rows))
    if ref:
        print("  reference runs: " + " | ".join(f"{w:.3f} {c:.3f}" for w, c in ref))
    sys.stdout.flush()


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


# ---- rows -----------------------------------------------------------------------------------

def row_export(programs, bundle, rounds, work):
    name = "Export"
    db = os.path.join(bundle, "database.db")
    records = count(db)
    for p in programs:
        p.put_bundle(bundle, name)
        p.launch_with_window(name, records)
    ref, runs, loads = [], {p.label: [] for p in programs}, []
    out = os.path.join(work, "ref.csv")
    for _ in range(rounds):
        loads.append(load())
        ref.append(reference(f"sqlite3 -csv '{db}' 'select * from data_table' > '{out}'", True))
        for p in programs:
            s = p.s
            path = os.path.join(s.home, "out.csv")
            if os.path.exists(path):
                os.unlink(path)
            s.menu("File", "Export as CSV…")
            s.wait_window(name="exportCSVSheet")
            s.click_widget(name="next", window="Export CSV")
            dialog = s.wait_window(cls="QFileDialog", timeout=20)
            steps.type_into_line(s, "fileNameEdit", path)
            runs[p.label].append(p.timed(lambda: press(s, "Return"),
                                         lambda: modal_alert(s, "exported successfully"),
                                         "the success alert"))
            s.answer_alert("OK", text="exported successfully")
            s.wait_gone(dialog)
    report(f"CSV export {records} x 20 (load {' '.join(loads)})", ref, runs, pause=True)


# A typed file: one column of each kind a person maps it to (the first, the main column, is
# taken as it is), and what sqlite3 stores each in.
IMPORT_COLUMNS = [("Name", None, "TEXT"), ("Notes", "Large text", "TEXT"),
                  ("Amount", "Number", "REAL"), ("Starts", "Time", "TEXT"),
                  ("Born", "Date", "TEXT"), ("Seen", "Date and time", "TEXT"),
                  ("Mail", "E-mail", "TEXT"), ("Site", "Link", "TEXT"),
                  ("Phone", "Phone", "TEXT"), ("Paid", "Checkbox", "INTEGER"),
                  ("Kind", "Choose", "TEXT"), ("City", "Small text", "TEXT")]
WORDS_OF_NOTES = ["amber", "quiet", "river", "stone", "north", "paper", "field", "light",
                  "winter", "green", "market", "harbour", "late", "early", "call back"]
CITIES = ["Turku", "Basel", "Porto", "Graz", "Lyon", "Oslo", "Rome", "Ghent"]


def make_typed_csv(path, rows, seed=66):
    """rows records of IMPORT_COLUMNS with a header row, the same for a seed."""
    import csv
    import random
    rng = random.Random(seed)
    firsts = ["Ann", "Bob", "Cid", "Dora", "Eino", "Fay", "Gus", "Hana", "Ilse", "Jon"]
    lasts = ["Archer", "Brown", "Castro", "Dahl", "Eriksen", "Fox", "Grün", "Holm", "Ito"]
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow([c[0] for c in IMPORT_COLUMNS])
        for i in range(rows):
            first, last = rng.choice(firsts), rng.choice(lasts)
            w.writerow([
                f"{first} {last} {i}",
                " ".join(rng.choice(WORDS_OF_NOTES) for _ in range(rng.randrange(3, 12)))
                + (", then more" if rng.random() < 0.2 else ""),
                f"{rng.uniform(-500, 50000):.2f}",
                f"{rng.randrange(24)}:{rng.randrange(60):02d}",
                f"{rng.randrange(1940, 2006)}-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d}",
                f"{rng.randrange(2015, 2027)}-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d}"
                f" {rng.randrange(24):02d}:{rng.randrange(60):02d}",
                f"{first.lower()}.{last.lower()}{i}@example.org",
                f"https://example.org/{rng.choice(WORDS_OF_NOTES).replace(' ', '-')}/{i}",
                f"+358 40 {rng.randrange(10 ** 7):07d}",
                rng.choice(("yes", "no")),
                rng.choice(("lead", "client", "supplier", "friend", "family", "other")),
                rng.choice(CITIES)])


def mapping_type(s, row):
    """The type pop-up of the mapping table's row, scrolled into view."""
    table = s.widget(name="mappingTable", window="Import CSV")
    cell = s.reveal(lambda: s.cell("mappingTable", row=row, column=2), table)
    x, y = cell.centre
    return next(w for w in s.widgets(cls="QComboBox", window="Import CSV")
                if "mappingTable" in w["path"] and w.in_view
                and w["x"] <= x < w["x"] + w["w"] and w["y"] <= y < w["y"] + w["h"])


class Pointer:
    """The first button's click through the XTest extension, on a connection to the display kept
    open from one click to the next. An xdotool process spends 10-45 ms starting, connecting and
    reading the keyboard's layout before its click is sent, all of it inside a timed span; and
    its click sleeps a tenth of a second after unless told not to."""

    connections = {}

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise cardexo_e2e.ScenarioFailure(f"no connection to the display {display}")

    @classmethod
    def of(cls, s):
        display = s.env["DISPLAY"]
        if display not in cls.connections:
            cls.connections[display] = cls(display)
        return cls.connections[display]

    def click(self):
        for pressed in (True, False):
            self.xtst.XTestFakeButtonEvent(self.display, 1, pressed, 0)
        self.x11.XFlush(self.display)


def press_button(s):
    """A click of the first button where the pointer is, sent at once."""
    Pointer.of(s).click()


class QuickProbe:
    """The questions asked all along a timed span, on one connection kept open, and the cheapest
    question the program knows: every answer costs the program's main thread time inside the
    span, and a connection per question costs it an accept and a socket object besides. A
    program from before the "modal" question is asked "focus" (four widgets described)."""

    probes = {}

    @classmethod
    def of(cls, s):
        return cls.probes.setdefault(s.probe_path, cls())

    def __init__(self):
        self.sock = None
        self.buffer = b""
        self.question = b'{"q": "modal"}\n'

    def _ask(self, line):
        self.sock.sendall(line)
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise OSError("the probe hung up")
            self.buffer += chunk
        answer, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(answer)

    def modal(self, s):
        """The modal window's class and texts ({} when there is none), None without an answer."""
        try:
            if self.sock is None:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.settimeout(10)
                self.sock.connect(s.probe_path)
            got = self._ask(self.question)
            if "error" in got:
                self.question = b'{"q": "focus"}\n'
                got = self._ask(self.question)
            return got.get("modal") or {}
        except (OSError, ValueError):
            self.close()
            return None

    def close(self):
        if self.sock is not None:
            self.sock.close()
        self.sock, self.buffer = None, b""


def modal_texts(s):
    """(class, texts) of the modal window in one cheap question."""
    box = QuickProbe.of(s).modal(s) or {}
    return box.get("class"), (box.get("text") or "") + "\n" + (box.get("informativeText") or "")


def modal_alert(s, *texts):
    """Whether the modal window is an alert saying one of `texts`."""
    cls, shown = modal_texts(s)
    return cls == "QMessageBox" and any(text in shown for text in texts)


def mapping_cell(s, row, column):
    """A cell of the mapping table (one question), or None."""
    got = (s._ask_quietly({"q": "items", "name": "mappingTable"}) or {}).get("items") or {}
    return next((c for c in got.get("cells", []) if c["row"] == row and c["column"] == column),
                None)


def chosen(s, row, kind):
    """Whether the type pop-up of the mapping table's row shows `kind` (the sheet makes its
    pop-ups anew on each choice, and may scroll its table meanwhile)."""
    cell = mapping_cell(s, row, 2)
    if not cell:
        return False
    x, y = cell["x"] + cell["w"] // 2, cell["y"] + cell["h"] // 2
    got = s._ask_quietly({"q": "widgets", "class": "QComboBox"}) or {}
    return any(w.get("text") == kind and w["x"] <= x < w["x"] + w["w"]
               and w["y"] <= y < w["y"] + w["h"] for w in got.get("widgets", []))


def row_import(programs, csv_path, rounds, work):
    """Import… in the menu, the file chosen in the dialog, the columns' types chosen in the
    sheet, Import clicked, until the success alert: three spans a person waits through."""
    records = sum(1 for _ in open(csv_path, encoding="utf-8")) - 1
    schema = ", ".join(f'"{n}" {kind}' for n, _, kind in IMPORT_COLUMNS)
    for p in programs:
        p.settings(DBWindowsToRestore="")
        p.s.launch()
        steps.library_window(p.s)
    parts = {what: {p.label: [] for p in programs} for what in ("read", "mapping", "import")}
    ref, loads = [], []
    target = os.path.join(work, "ref.db")
    for r in range(rounds):
        loads.append(load())
        if os.path.exists(target):
            os.unlink(target)
        ref.append(reference(["sqlite3", target, f"CREATE TABLE t({schema})",
                              f".import --csv --skip 1 '{csv_path}' t"]))
        for p in programs:
            s = p.s
            name = f"Typed{r}"
            path = os.path.join(s.home, name + ".csv")
            if not os.path.exists(path):
                os.link(csv_path, path)
            s.menu("File", "Import…")
            dialog = s.wait_window(cls="QFileDialog", timeout=20)
            steps.type_into_line(s, "fileNameEdit", path)
            want = f"Preview of record 1 of {records}"
            counted = (lambda: (w := s._ask_quietly({"q": "widgets", "name": "currentRecordText"}))
                       and any(x.get("visible") and (x.get("text") or "").startswith("Preview of")
                               for x in w.get("widgets", [])))
            parts["read"][p.label].append(p.timed(lambda: press(s, "Return"), counted,
                                                  "the file read", steady=STEADY))
            s.wait_gone(dialog)
            # The first row's names, then each column's type: each answer is awaited.
            wall = cpu = 0.0
            box = s.widget(name="fieldsLabel", window="Import CSV")
            if not box.get("checked"):
                s.move(box["x"] + min(10, box["w"] // 2), box["y"] + box["h"] // 2)  # its box
                w, c = p.timed(lambda: press_button(s),
                               lambda: (mapping_cell(s, 0, 1) or {}).get("text") == "Name",
                               "the names taken", steady=STEADY)
                wall, cpu = wall + w, cpu + c
            s.widget(name="currentRecordText", text=want, window="Import CSV")
            for row, (_, kind, _) in enumerate(IMPORT_COLUMNS):
                if kind is None or mapping_type(s, row)["text"] == kind:
                    continue
                combo = mapping_type(s, row)
                s.click(combo)
                item = s.cell(cls="QComboBoxListView", text=kind)
                s.move(*item.centre)
                w, c = p.timed(lambda: press_button(s), lambda: chosen(s, row, kind),
                               f"{kind} chosen", steady=STEADY)
                wall, cpu = wall + w, cpu + c
            parts["mapping"][p.label].append((wall, cpu))
            button = s.widget(name="import", window="Import CSV", enabled=True)
            s.move(*button.centre)
            parts["import"][p.label].append(p.timed(lambda: press_button(s),
                                                    lambda: modal_alert(s, "imported successfully"),
                                                    "the success alert", timeout=600,
                                                    steady=STEADY))
            s.answer_alert("OK", text="imported successfully")
            s.wait_no_window(name="importCSVSheet", timeout=60)
            s.cell("dbList", text=name, timeout=60)
            if r == 0:
                check_typed_import(s, name, records)
    title = f"typed CSV import {records} x {len(IMPORT_COLUMNS)}"

    def added(*names):
        return {label: [tuple(map(sum, zip(*spans)))
                        for spans in zip(*(parts[n][label] for n in names))]
                for label in parts["read"]}
    # What sqlite3 does too: the file read and stored.
    report(f"{title}: the file read and stored, read + import (load {' '.join(loads)})", ref,
           added("read", "import"), pause=True)
    report(f"  with the choices in the sheet, read + mapping + import", ref,
           added("read", "mapping", "import"), pause=True)
    report(f"  Return in the file dialog until the sheet shows the file", [], parts["read"])
    report(f"  the first row as names and {sum(1 for c in IMPORT_COLUMNS if c[1]) - 1} types "
           "chosen, each until shown", [], parts["mapping"])
    report(f"  Import clicked until the success alert", ref, parts["import"], pause=True)


def check_typed_import(s, name, records):
    """The database made holds every record, each column in the type chosen for it."""
    got = s.sql(name, "SELECT count(*) FROM data_table")[0][0]
    kinds = {n: t for n, (_, t) in s.fields(name).items()}
    if got != records or len(kinds) != len(IMPORT_COLUMNS) or len(set(kinds.values())) != len(kinds):
        raise cardexo_e2e.ScenarioFailure(f"{name} holds {got} records of fields {kinds}")


def table_rows(s, rows=2):
    got = (s._ask_quietly({"q": "items", "name": "recordTable"}) or {}).get("items") or {}
    cells = [c for c in got.get("cells", []) if c["row"] < rows]
    return tuple(c["text"] for c in sorted(cells, key=lambda c: (c["row"], c["column"])))


def sort_state(s):
    """The sort buttons' texts (field, arrow): set in the same pass as the rows are taken, and
    cheap to ask for where the table's rows are not."""
    texts = []
    for name in ("sortField", "sortOrder"):
        got = s._ask_quietly({"q": "widgets", "name": name, "hidden": True}) or {}
        texts += [w.get("text") for w in got.get("widgets", [])]
    return tuple(texts)


def row_sort(programs, bundle, rounds):
    name = "Sorted"
    records = count(os.path.join(bundle, "database.db"))
    for p in programs:
        p.put_bundle(bundle, name)
        p.launch_with_window(name, records, table=True)
        if not p.s.items("recordTable"):
            p.s.click_widget(name="tableView")
        wait_until(lambda: p.s.items("recordTable").get("cells"), 120, "the table",
                   check=p.s.check)
        # The header of the second column (City), above its first cell while the table is at
        # its top (a sort then scrolls to the selected record): each click flips the order.
        cell = next(c for c in p.s.items("recordTable")["cells"]
                    if c["row"] == 0 and c["column"] == 1)
        p.header = (cell["x"] + cell["w"] // 2, cell["y"] - 8)
    runs, loads = {p.label: [] for p in programs}, []
    for r in range(rounds):
        loads.append(load())
        for p in programs:
            s = p.s
            x, y = p.header
            before, rows = sort_state(s), table_rows(s)
            s.move(x, y)
            time.sleep(0.6)  # not a double click with the click before
            runs[p.label].append(p.timed(lambda: press_button(s),
                                         lambda: (now := sort_state(s)) and now != before,
                                         "the table re-sorted"))
            if table_rows(s) == rows:
                raise cardexo_e2e.ScenarioFailure("the table's rows stayed as they were")
    report(f"sort {records} by a header click, until redrawn (load {' '.join(loads)})", [], runs)
    # Read by the probe only outside the times (as much as a sort costs, at a million).
    for p in programs:
        start = time.monotonic()
        for _ in range(5):
            table_rows(p.s)
        print(f"  {p.label}: the table's rows read by the probe when idle: "
              f"{(time.monotonic() - start) / 5 * 1000:.0f} ms")


# Found in about one record in eight (the cities), or in about two in three (the words).
WORDS = ["Turku", "amber", "Basel", "quiet", "Porto", "Graz", "river", "Lyon", "blue", "Gent",
         "paper", "Bergen", "stone", "light", "north"]


def search_word(r):
    """Another text each round, also past the list (the program keeps answers it has found):
    the word shortened by a letter each time round the list."""
    word = WORDS[r % len(WORDS)]
    return word[:max(3, len(word) - r // len(WORDS))]


def row_search(programs, bundle, rounds):
    name = "Searched"
    records = count(os.path.join(bundle, "database.db"))
    for p in programs:
        p.put_bundle(bundle, name)
        p.launch_with_window(name, records)
    found, back, loads = {p.label: [] for p in programs}, {p.label: [] for p in programs}, []
    for r in range(rounds):
        loads.append(load())
        for p in programs:
            s = p.s

            def counted(want=None):
                w = s._ask_quietly({"q": "widgets", "name": "recordCount"}) or {}
                texts = [x.get("text") for x in w.get("widgets", []) if x.get("visible")]
                return texts and (texts[0] != f"{records} Records" if want is None
                                  else texts[0] == want)
            s.click(s.widget(name="search", enabled=True))
            s.wait_focus(name="search")
            s.key("ctrl+a")
            s.type(search_word(r))  # another each round: no answer kept from before
            found[p.label].append(p.timed(lambda: press(s, "Return"), counted, "the found records"))
            s.key("ctrl+a", "BackSpace")
            back[p.label].append(p.timed(lambda: press(s, "Return"),
                                         lambda: counted(f"{records} Records"), "every record"))
    # The harness's own share: a key that changes nothing (Shift), until the probe answers twice.
    floor = {p.label: [p.timed(lambda: press(p.s, "shift"), lambda: True, "nothing")
                       for _ in range(rounds)] for p in programs}
    report(f"search {records} on Return, until the count is drawn (load {' '.join(loads)})",
           [], found)
    report("  the harness alone: a key that changes nothing, until answered", [], floor)
    report(f"  the search emptied again, every record shown", [], back)


def cloud_copy(p, name):
    return os.path.join(p.cloud, "Documents", "Sync", name + ".cardexo", "database.db")


def click_sync(p, name):
    s = p.s
    s.menu("Backup", "Sync with Cloud Folder…")
    s.cell("syncTable", text=name)
    if not s.widget(name="sync")["enabled"]:
        tick = s.cell("syncTable", row=0, column=0)
        s.click(tick, offset=(10, tick["h"] // 2))
    button = s.widget(name="sync", enabled=True)
    s.move(*button.centre)  # the clock starts at the click, not while the pointer travels
    asked = iter(range(1 << 30))

    def ended():  # the alert, in a cheap question; the review (a page of the sheet) more seldom
        return (modal_alert(s, "succe", "rror")
                or (next(asked) % 20 == 19 and s.widgets(name="reviewOk")))
    return p.timed(lambda: press_button(s), ended, "the end of the sync", timeout=600)


def finish_sync(p):
    s = p.s
    box = wait_until(lambda: next(iter(s.widgets(cls="QMessageBox")), None), 60, "an alert",
                     check=s.check)
    text = (box.get("text") or "") + (box.get("informativeText") or "")
    if "succe" not in text:
        raise cardexo_e2e.ScenarioFailure(f"the sync ended with {text!r}")
    s.answer_alert("OK")


def merged_changes(db, stamp):
    """How many records of the database hold the change made with `stamp` (text and edit date)."""
    con = __import__("sqlite3").connect(f"file:{db}?mode=ro", uri=True)
    try:
        column = next(str(i) for i, n in con.execute("SELECT id, field_name FROM fields_table")
                      if n == "Code")
        return con.execute(f'SELECT count(*) FROM data_table WHERE "{column}" = ? || id '
                           "AND edit_date = ?", (f"r{stamp}-", stamp)).fetchone()[0]
    finally:
        con.close()


def change_every_record(db, stamp):
    """Every record changed on the other computer: one text and its edit date."""
    con = __import__("sqlite3").connect(db)
    try:
        column = next(str(i) for i, n in con.execute("SELECT id, field_name FROM fields_table")
                      if n == "Code")
        con.execute(f'UPDATE data_table SET "{column}" = ? || id, edit_date = ?',
                    (f"r{stamp}-", stamp))
        con.execute("UPDATE general_info SET edit = ?", (stamp,))
        con.commit()
    finally:
        con.close()


MERGE_SQL = """ATTACH '{a}' AS a; ATTACH '{b}' AS b;
CREATE TABLE data_table AS
  SELECT x.* FROM a.data_table x LEFT JOIN b.data_table y USING (id)
   WHERE y.id IS NULL OR x.edit_date >= y.edit_date
  UNION ALL
  SELECT y.* FROM b.data_table y LEFT JOIN a.data_table x USING (id)
   WHERE x.id IS NULL OR y.edit_date > x.edit_date;"""


def row_sync(programs, bundle, rounds, work):
    name = "Synced"
    records = count(os.path.join(bundle, "database.db"))
    for p in programs:
        p.cloud = os.path.join(os.path.dirname(p.s.home), "Cloud Drive")
        os.makedirs(p.cloud, exist_ok=True)
        p.put_bundle(bundle, name)
        p.settings(CloudDriveFolder=p.cloud, DBWindowsToRestore="")
        p.s.launch()
        click_sync(p, name)  # the first: copies up
        finish_sync(p)
    local = os.path.join(programs[0].s.bundle(name), "database.db")
    for changed in (False, True):
        ref, runs, loads = [], {p.label: [] for p in programs}, []
        for r in range(rounds):
            loads.append(load())
            merged = os.path.join(work, "merged.db")
            if os.path.exists(merged):
                os.unlink(merged)
            ref.append(reference(["sqlite3", merged, MERGE_SQL.format(
                a=local, b=cloud_copy(programs[0], name))]))
            # Each program's turn comes first as often as last: the one after another sync
            # waits behind that sync's writes on their way to the disk.
            for p in programs if r % 2 == 0 else programs[::-1]:
                stamp = round(time.time(), 3)
                if changed:
                    change_every_record(cloud_copy(p, name), stamp)
                runs[p.label].append(click_sync(p, name))
                if p.s.widgets(name="reviewOk"):
                    raise cardexo_e2e.ScenarioFailure("the sync asked about records")
                finish_sync(p)
                # Read back from the files, outside the time: both copies hold every change.
                if changed:
                    for db in (os.path.join(p.s.bundle(name), "database.db"), cloud_copy(p, name)):
                        got = merged_changes(db, stamp)
                        if got != records:
                            raise cardexo_e2e.ScenarioFailure(
                                f"{got} of {records} changed records in {db} after the sync")
        what = "every record changed in the cloud copy" if changed else "nothing changed"
        report(f"sync {records} records through the cloud folder, {what}, click to the success "
               f"alert (load {' '.join(loads)})", ref, runs)


# ---- moving about a million records, beside a bare table view -------------------------------

MOVE_ROWS = ("scroll", "group", "next")
GROUPS = ["Group 1", "Group 2", "Group 3", "All"]


def press(s, key):
    """One key, sent at once (Session.key waits between keys)."""
    s.xdotool("key", "--delay", "0", key)


def shown_rows(s, view="recordTable"):
    """{row: (texts...)} of the rows in view, and the current row (or None)."""
    got = (s._ask_quietly({"q": "items", "name": view, "shown": True}) or {}).get("items") or {}
    rows, current = {}, None
    for c in got.get("cells", []):
        if c.get("shown"):
            rows.setdefault(c["row"], []).append(c["text"])
        if c.get("current"):
            current = c["row"]
    return rows, current


def first_shown(s):
    rows, _ = shown_rows(s)
    return (min(rows), tuple(rows[min(rows)])) if rows else None


def count_text(s):
    w = s._ask_quietly({"q": "widgets", "name": "recordCount"}) or {}
    texts = [x.get("text") for x in w.get("widgets", []) if x.get("visible")]
    return texts[0] if texts else None


def form_texts(s):
    """The texts of the card form's line fields (the bare window has none)."""
    w = s._ask_quietly({"q": "widgets", "class": "QLineEdit"}) or {}
    return tuple(x.get("text") for x in w.get("widgets", []) if "fieldsView" in x.get("path", ""))


def focus_table(p):
    s = p.s
    wait_until(lambda: shown_rows(s)[0] or None, 120, "the table's rows", check=s.check)
    cell = s.cell("recordTable", row=0, column=0)
    s.click(cell)
    wait_until(lambda: "recordTable" in ((s.focus_widget() or {}).get("path") or "") or None,
               20, "the focus in the table", check=s.check)
    if (s.focus_widget() or {}).get("name") != "recordTable":
        s.key("Escape")  # a click on a selected row edits its cell
        s.wait_focus(name="recordTable")


def group_place(p, title):
    s = p.s
    if p.bare:
        return s.cell("groupsBar", text=title)
    return s.widget(name="groupButton", text=title)


def row_moves(bare, programs, bundle, rounds, which):
    records = count(os.path.join(bundle, "database.db"))
    everyone = [bare] + programs
    bare.s.launch(str(records))
    bare.s.widget(name="recordCount", text=f"{records} Records", timeout=120)
    for p in programs:
        p.put_bundle(bundle, "Moved")
        p.launch_with_window("Moved", records, table=True)
        if not p.s.items("recordTable"):
            p.s.click_widget(name="tableView")
    for p in everyone:
        focus_table(p)
    floor = {p.label: [p.timed(lambda: press(p.s, "shift"), lambda: True, "nothing", fine=True)
                       for _ in range(rounds)] for p in everyone}
    report("the harness alone: a key that changes nothing, until answered", [], floor)

    def row(title, runs, loads):
        report(f"{title} (load {' '.join(loads)})", runs.pop(bare.label), runs)

    if "scroll" in which:
        for key, what in (("Page_Down", "a page down"), ("Down", "a row down")):
            runs, loads = {p.label: [] for p in everyone}, []
            for _ in range(rounds):
                loads.append(load())
                for p in everyone:
                    s = p.s
                    if key == "Page_Down":  # the first only moves the current row down
                        before = (first_shown(s), shown_rows(s)[1])
                        done = (lambda s=s, before=before: (now := (first_shown(s), shown_rows(s)[1]))
                                and now[0] and now != before)
                    else:
                        before = shown_rows(s)[1]
                        done = (lambda s=s, before=before: (now := shown_rows(s)[1]) is not None
                                and now != before)
                    runs[p.label].append(p.timed(lambda: press(s, key), done, "the table moved",
                                                 fine=True))
            row(f"{records} in the table: {what}, until drawn; beside the bare table view",
                runs, loads)

    if "group" in which:
        # Each group once, untimed: what its count and first row are once drawn.
        seen = {}
        for p in everyone:
            seen[p.label] = {}
            for title in GROUPS:
                p.s.click(group_place(p, title))
                want = f"{records if title == 'All' else records // 10} Records"
                wait_until(lambda: count_text(p.s) == want, 120, f"{title} shown", check=p.s.check)
                time.sleep(0.5)
                seen[p.label][title] = (want, first_shown(p.s))
        runs, loads = {p.label: [] for p in everyone}, []
        for r in range(rounds):
            loads.append(load())
            title = GROUPS[r % len(GROUPS)]
            for p in everyone:
                s = p.s
                want = seen[p.label][title]
                s.move(*group_place(p, title).centre)  # the pointer there first, untimed
                runs[p.label].append(p.timed(
                    lambda: press_button(s),
                    lambda: count_text(s) == want[0] and first_shown(s) == want[1],
                    f"{title} drawn", fine=True))
        row(f"{records}: a click on another group (of 100k, or All), until its count and rows "
            "are drawn; beside the bare table view", runs, loads)

    if "next" in which:
        for p in programs:
            p.s.click(group_place(p, "All"))
            p.s.click_widget(name="cardView")
            p.s.click(p.s.cell("cardList", row=0))
            p.s.wait_focus(name="cardList")
            wait_until(lambda: form_texts(p.s) or None, 60, "the card form", check=p.s.check)
        focus_table(bare)
        runs, loads = {p.label: [] for p in everyone}, []
        for _ in range(rounds):
            loads.append(load())
            for p in everyone:
                s = p.s
                if p.bare:
                    before = shown_rows(s)[1]
                    done = (lambda s=s, before=before: (now := shown_rows(s)[1]) is not None
                            and now != before)
                else:
                    before = form_texts(s)
                    done = (lambda s=s, before=before: (now := form_texts(s)) and now != before)
                runs[p.label].append(p.timed(lambda: press(s, "Down"), done, "the next record",
                                                 fine=True))
        row(f"{records} in the card form: the Down arrow in the list, until the form shows the "
            "next record; beside the Down arrow in the bare table view", runs, loads)


def count(db):
    return int(subprocess.run(["sqlite3", db, "select count(*) from data_table"],
                              capture_output=True, text=True, check=True).stdout)


def make_bundle(maker, work, n, groups=0):
    path = os.path.join(work, f"Bench{n}" + (f"g{groups}" if groups else "") + ".cardexo")
    if not os.path.exists(path):
        subprocess.run([maker, path, str(n)] + ([str(groups)] if groups else []),
                       stdout=subprocess.DEVNULL, check=True)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True, action="append")
    parser.add_argument("--maker", required=True, help="cardexo-make-bundle")
    parser.add_argument("--bare", help="bare_table_reference (for scroll, group, next)")
    parser.add_argument("--rows", default="export,sort,search,sync")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--export-records", type=int, default=100000)
    parser.add_argument("--view-records", type=int, default=1000000)
    parser.add_argument("--sync-records", type=int, default=10000)
    parser.add_argument("--import-records", type=int, default=100000)
    parser.add_argument("--keep", help="a folder to keep the made bundles in")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="cardexo-wait-bench-")
    bundles = args.keep or work
    os.makedirs(bundles, exist_ok=True)
    rows = args.rows.split(",")
    print(bench_pin.pin())
    try:
        moves = [r for r in rows if r in MOVE_ROWS]
        rows = [r for r in rows if r not in MOVE_ROWS] + (["moves"] if moves else [])
        for row in rows:
            n = {"export": args.export_records, "sync": args.sync_records,
                 "import": args.import_records}.get(row, args.view_records)
            if row == "import":
                bundle = os.path.join(bundles, f"Typed{n}.csv")
                if not os.path.exists(bundle):
                    make_typed_csv(bundle, n)
            else:
                bundle = make_bundle(os.path.abspath(args.maker), bundles, n,
                                     len(GROUPS) - 1 if row == "moves" else 0)
            programs = [Program(os.path.abspath(a), work, f"{row}{i}-{label(a)}")
                        for i, a in enumerate(args.app)]
            if row == "moves":
                if not args.bare:
                    raise SystemExit("scroll, group and next need --bare")
                bare = Program(os.path.abspath(args.bare), work, "bare")
                bare.bare = True
                programs.insert(0, bare)
            try:
                if row == "moves":
                    row_moves(programs[0], programs[1:], bundle, args.rounds, moves)
                elif row == "export":
                    row_export(programs, bundle, args.rounds, work)
                elif row == "sort":
                    row_sort(programs, bundle, args.rounds)
                elif row == "search":
                    row_search(programs, bundle, args.rounds)
                elif row == "sync":
                    row_sync(programs, bundle, args.rounds, work)
                elif row == "import":
                    row_import(programs, bundle, args.rounds, work)
                else:
                    raise SystemExit(f"no row {row!r}")
            finally:
                for p in programs:
                    p.stop()
                for p in programs:
                    shutil.rmtree(os.path.join(work, p.label), ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def label(app):
    """A short name for a build: the folder above build/."""
    parts = os.path.abspath(app).split(os.sep)
    return re.sub(r"[^\w.-]", "_", parts[-4] if len(parts) > 3 else app)


if __name__ == "__main__":
    main()
