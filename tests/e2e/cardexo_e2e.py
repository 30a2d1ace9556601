"""Drives the real Cardexo program under its own X server and window manager, as a person does.

A scenario is a function `scenario_<name>(s)` in a file scenarios/<group>.py; `s` is a Session.
It presses keys and clicks through X (xdotool, the XTest extension), finds widgets through the
program's test probe (a local socket the program opens only when CARDEXO_TEST_PROBE is set), waits
for conditions with time-outs, and reads the outcome from the files the program wrote.
"""

import glob
import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import time

# Sanitizer builds run several times slower; CARDEXO_E2E_TIMEOUT_SCALE stretches every wait.
TIMEOUT_SCALE = float(os.environ.get("CARDEXO_E2E_TIMEOUT_SCALE", "1"))
DEFAULT_TIMEOUT = 15.0

# What the sanitizers and glibc write when the program's memory went wrong.
FAULT_PATTERNS = re.compile(
    r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|"
    r"UndefinedBehaviorSanitizer|malloc\(\): |free\(\): |double free|corrupted (size|double)|"
    r"Program received signal SIG"
)


# Every address the program could reach is a closed port on this computer; no update check.
SEED_SETTINGS = """[General]
SUCheckAtStartup=false
AutoCheckForUpdates=false
VersionCheckURL=http://127.0.0.1:9/version.xml
DropboxApiAddress=http://127.0.0.1:9
DropboxContentAddress=http://127.0.0.1:9
DropboxAuthorizeAddress=http://127.0.0.1:9
HelpPageURL=http://127.0.0.1:9/help/
SupportPageURL=http://127.0.0.1:9/support/
HomePageURL=http://127.0.0.1:9/
DownloadPageURL=http://127.0.0.1:9/downloads/
"""


class ScenarioFailure(AssertionError):
    """A scenario's expectation did not hold."""


class ProgramDied(ScenarioFailure):
    """The program ended when nobody asked it to, or reported a memory fault."""


def _scaled(timeout):
    return (DEFAULT_TIMEOUT if timeout is None else timeout) * TIMEOUT_SCALE


def ask_probe(path, request, timeout):
    """The answer of the program's probe at `path` to one question, or None while it cannot
    answer yet."""
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.settimeout(timeout)
            sock.connect(path)
            sock.sendall(json.dumps(request).encode() + b"\n")
            data = b""
            while not data.endswith(b"\n"):
                chunk = sock.recv(65536)
                if not chunk:
                    return None
                data += chunk
        return json.loads(data)
    except (OSError, ValueError):
        return None


def wait_until(condition, timeout=None, what="the condition", poll=0.05, check=None):
    """Calls condition() until it returns something true; returns that. Fails after the time-out,
    saying `what` (a text, or a callable giving one) it waited for."""
    deadline = time.monotonic() + _scaled(timeout)
    last = None
    while True:
        if check:
            check()
        last = condition()
        if last:
            return last
        if time.monotonic() > deadline:
            # A callable says what it waited for as things stand at the time-out.
            raise ScenarioFailure(f"timed out waiting for {what() if callable(what) else what} "
                                  f"(last seen: {last!r})")
        time.sleep(poll)
        poll = min(poll * 1.5, 0.25)


def _strip_text(text):
    return (text or "").replace("&", "").strip()


def _matches(item, text=None, name=None, cls=None, window=None, exact=True):
    if name is not None and item.get("name") != name:
        return False
    if cls is not None and item.get("class") != cls:
        return False
    if window is not None and not re.search(window, item.get("window") or ""):
        return False
    if text is not None:
        got = _strip_text(item.get("text"))
        if exact and got != text:
            return False
        if not exact and text not in got:
            return False
    return True


class Place(dict):
    """A widget, menu item or item-view cell as the probe describes it, with its centre on screen."""

    @property
    def in_view(self):
        """False for a widget scrolled out of its scroll area or a cell out of its view."""
        if "seen" in self:
            return self["seen"][2] > 0 and self["seen"][3] > 0
        return self.get("shown", True)

    @property
    def centre(self):
        if "seen" in self and self.in_view:
            x, y, w, h = self["seen"]
            return (x + w // 2, y + h // 2)
        return (self["x"] + self["w"] // 2, self["y"] + self["h"] // 2)


class Display:
    """An Xvfb server on a free display number, with openbox managing its windows."""

    def __init__(self, workdir, env):
        self.workdir = workdir
        self.env = env
        self.xvfb = None
        self.wm = None
        self.name = None

    def start(self):
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.workdir, "xvfb.log"), "wb")
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset", "+extension", "XTEST"],
            pass_fds=(write_end,), stdout=log, stderr=log, env=self.env, start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + _scaled(20)
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.xvfb.poll() is not None:
                    raise ScenarioFailure("Xvfb did not start; see " + log.name)
                chunk = pipe.read(16)
                if not chunk:
                    raise ScenarioFailure("Xvfb did not give its display; see " + log.name)
                number += chunk
        self.name = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.name
        wm_log = open(os.path.join(self.workdir, "openbox.log"), "wb")
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=wm_log, stderr=wm_log,
                                   env=self.env, start_new_session=True)
        wait_until(self._wm_running, 20, "openbox to manage the display")

    def _wm_running(self):
        if self.wm.poll() is not None:
            raise ScenarioFailure("openbox ended at start")
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                             capture_output=True, text=True).stdout
        return "window id" in out

    def screenshot(self, path):
        """Saves the whole screen as a PNG; returns the path or None."""
        try:
            subprocess.run(["import", "-display", self.name, "-window", "root", path],
                           env=self.env, timeout=20, capture_output=True, check=True)
            return path
        except (OSError, subprocess.SubprocessError):
            return None

    def stop(self):
        for proc in (self.wm, self.xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


class Program:
    """One run of the program: its process and the file its stderr goes to."""

    def __init__(self, proc, stderr_path):
        self.proc = proc
        self.stderr_path = stderr_path
        self.quitting = False

    def stderr(self):
        with open(self.stderr_path, "r", errors="replace") as f:
            return f.read()

    def fault_report(self):
        """The first lines of a sanitizer or allocator report on stderr, or None."""
        text = self.stderr()
        found = FAULT_PATTERNS.search(text)
        if not found:
            return None
        start = text.rfind("\n", 0, found.start()) + 1
        return text[start:start + 3000]

    def describe_end(self):
        rc = self.proc.returncode
        if rc is None:
            return "still running"
        if rc < 0:
            return f"killed by signal {signal.Signals(-rc).name}"
        return f"exited with status {rc}"


class Session:
    """What a scenario uses: the program, the display, the keyboard and mouse, and the data."""

    def __init__(self, app, outdir):
        self.app = app
        self.outdir = outdir
        os.makedirs(outdir, exist_ok=True)
        self.root = os.path.join(outdir, "root")
        shutil.rmtree(self.root, ignore_errors=True)
        self.home = os.path.join(self.root, "home")
        # A socket path must stay short, so the runtime folder lives in /tmp.
        self.runtime = tempfile.mkdtemp(prefix="cxe2e-")
        os.chmod(self.runtime, 0o700)
        self.env = self._environment()
        for key in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            os.makedirs(self.env[key], exist_ok=True)
        self.probe_path = os.path.join(self.runtime, "probe")
        self.display = Display(self.root, self.env)
        self.program = None
        self.launches = 0
        self.ended = []  # programs that ended as asked
        self.pointer = None

    def _environment(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "QT_", "DBUS_", "WAYLAND", "DISPLAY", "SESSION_MANAGER"))}
        env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_RUNTIME_DIR": self.runtime,
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "TZ": "UTC",
            # No session bus: nothing reaches the user's desktop services or secret store.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent",
            "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=/nonexistent",
            "NO_AT_BRIDGE": "1",
            "ASAN_OPTIONS": "halt_on_error=1:abort_on_error=0:detect_leaks=0:exitcode=86:"
                            "detect_stack_use_after_return=0:handle_abort=1",
            "UBSAN_OPTIONS": "halt_on_error=1:print_stacktrace=1:exitcode=86",
        })
        return env

    # ---- data folders ---------------------------------------------------------------------------
    @property
    def data_dir(self):
        """The program's data folder: Databases, Models, Backups."""
        return os.path.join(self.env["XDG_DATA_HOME"], "Tarsel", "Cardexo")

    @property
    def settings_path(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "Tarsel", "Cardexo.ini")

    def set_setting(self, key, value):
        """Sets a key of the settings file's [General] group while the program is not running."""
        if self.program and self.program.proc.poll() is None:
            raise ScenarioFailure("settings are changed only while the program is not running")
        with open(self.settings_path) as f:
            lines = [l for l in f.read().splitlines() if not l.startswith(key + "=")]
        at = lines.index("[General]") + 1 if "[General]" in lines else len(lines)
        if "[General]" not in lines:
            lines.append("[General]")
            at += 1
        lines.insert(at, f"{key}={value}")
        with open(self.settings_path, "w") as f:
            f.write("\n".join(lines) + "\n")

    def bundle(self, name):
        return os.path.join(self.data_dir, "Databases", name + ".cardexo")

    def database_names(self):
        return sorted(os.path.basename(p)[:-len(".cardexo")]
                      for p in glob.glob(os.path.join(self.data_dir, "Databases", "*.cardexo")))

    def sql(self, name, query, params=()):
        """Rows of a query on a database's SQLite file, opened read-only."""
        path = os.path.join(self.bundle(name), "database.db")
        if not os.path.exists(path):
            raise ScenarioFailure(f"no database file at {path}")
        con = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=10)
        try:
            return con.execute(query, params).fetchall()
        finally:
            con.close()

    def fields(self, name):
        """{field name: (id, type)} of a database, from its fields table."""
        return {n: (i, t) for i, n, t in
                self.sql(name, "SELECT id, field_name, field_type FROM fields_table")}

    def records(self, name):
        """Every record of a database as {field name: stored value}, with 'id'; in id order.
        A field whose column holds NULL maps to None."""
        names = {str(i): n for n, (i, _) in self.fields(name).items()}
        con = sqlite3.connect(f"file:{os.path.join(self.bundle(name), 'database.db')}?mode=ro",
                              uri=True, timeout=10)
        try:
            cur = con.execute("SELECT * FROM data_table ORDER BY id")
            columns = [d[0] for d in cur.description]
            return [{names.get(c, c): v for c, v in zip(columns, row)} for row in cur.fetchall()]
        finally:
            con.close()

    # ---- the program ----------------------------------------------------------------------------
    def start(self):
        """Starts the display and seeds settings that keep the program off the network."""
        os.makedirs(os.path.dirname(self.settings_path), exist_ok=True)
        if not os.path.exists(self.settings_path):
            with open(self.settings_path, "w") as f:
                f.write(SEED_SETTINGS)
        self.display.start()

    def launch(self, *args, wait_window=True):
        """Starts the program (again); waits until its probe answers and, unless told not to,
        until one of its windows is on screen."""
        if self.program and self.program.proc.poll() is None:
            raise ScenarioFailure("the program is already running")
        self.launches += 1
        stderr_path = os.path.join(self.outdir, f"cardexo-{self.launches}.stderr")
        env = dict(self.env, CARDEXO_TEST_PROBE=self.probe_path)
        # CARDEXO_E2E_GDB=1 runs the program under gdb, whose backtrace of a crash then stands
        # in the program's stderr file.
        debugger = []
        if os.environ.get("CARDEXO_E2E_GDB"):
            script = os.path.join(self.root, "gdb-commands")
            with open(script, "w") as f:
                f.write("run\nif $_isvoid($_exitcode)\n  bt 40\nend\n")
            debugger = ["gdb", "-q", "-batch", "-return-child-result", "-x", script, "--args"]
        with open(stderr_path, "wb") as err:
            proc = subprocess.Popen([*debugger, self.app, *args], env=env, stdout=err, stderr=err,
                                    cwd=self.home, start_new_session=True)
        self.program = Program(proc, stderr_path)
        wait_until(lambda: self._ask_quietly({"q": "windows"}) is not None, 30,
                   "the program's test probe", check=self.check)
        if wait_window:
            self.wait_window(timeout=30)
        return self.program

    def launch_second(self, *args, timeout=None):
        """Runs the program a second time, as a file manager's Open With does, and returns its
        exit status once it has handed its files over."""
        self.launches += 1
        stderr_path = os.path.join(self.outdir, f"cardexo-{self.launches}-second.stderr")
        with open(stderr_path, "wb") as err:
            done = subprocess.run([self.app, *args], env=self.env, stdout=err, stderr=err,
                                  cwd=self.home, timeout=_scaled(timeout or 30))
        self.check()
        return done.returncode

    def check(self):
        """Fails when the running program died or reported a memory fault."""
        p = self.program
        if p is None:
            return
        report = p.fault_report()
        if report:
            raise ProgramDied(f"the program reported a memory fault:\n{report}")
        if p.proc.poll() is not None and not p.quitting:
            raise ProgramDied(f"the program {p.describe_end()} unexpectedly")

    def quit(self, timeout=None):
        """Quits with Ctrl+Q as a person does and expects a clean exit."""
        self.program.quitting = True
        self.key("ctrl+q")
        return self.wait_exit(timeout)

    def wait_exit(self, timeout=None):
        """Waits for the program to end after the scenario asked it to; it must end cleanly."""
        p = self.program
        p.quitting = True
        try:
            p.proc.wait(_scaled(timeout))
        except subprocess.TimeoutExpired:
            shown = [f"{w['class']} {w['window']!r} {w.get('text') or ''}".strip()
                     for w in (self._ask_quietly({"q": "windows"}) or {}).get("windows", [])]
            raise ScenarioFailure(f"the program did not end in time; on screen: {shown}")
        report = p.fault_report()
        if report:
            raise ProgramDied(f"the program reported a memory fault:\n{report}")
        if p.proc.returncode != 0:
            raise ProgramDied(f"the program {p.describe_end()} while quitting")
        self.ended.append(p)
        return 0

    def kill(self):
        """Ends the program at once by its process ID (SIGKILL), as a force quit or a lost
        session does; nothing of it runs on."""
        p = self.program
        p.quitting = True
        os.kill(p.proc.pid, signal.SIGKILL)
        p.proc.wait(_scaled(10))

    def stop(self):
        """Ends whatever is still running; used by the runner after a scenario."""
        p = self.program
        if p and p.proc.poll() is None:
            p.quitting = True
            os.killpg(p.proc.pid, signal.SIGTERM)
            try:
                p.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(p.proc.pid, signal.SIGKILL)
                p.proc.wait()
        self.display.stop()
        shutil.rmtree(self.runtime, ignore_errors=True)

    # ---- the probe ------------------------------------------------------------------------------
    def _ask_quietly(self, request):
        return ask_probe(self.probe_path, request, _scaled(10))

    def ask(self, request):
        """The probe's answer to one question (see TestProbe.h)."""
        self.check()
        answer = wait_until(lambda: self._ask_quietly(request), 20,
                            f"the probe to answer {request}", check=self.check)
        return answer

    def windows(self):
        return [Place(w) for w in self.ask({"q": "windows"})["windows"]]

    def focus(self):
        """The focus widget (or None), with 'activeWindow', 'modal' and 'popup' beside it."""
        a = self.ask({"q": "focus"})
        return {k: (Place(v) if v else None) for k, v in a.items()}

    def focus_widget(self):
        return self.focus()["focus"]

    def widgets(self, name=None, cls=None, text=None, window=None, exact=True, hidden=False):
        """Widgets on screen with that object name / class / text / window title (regex)."""
        request = {"q": "widgets", "hidden": hidden}
        if name:
            request["name"] = name
        if cls:
            request["class"] = cls
        found = self.ask(request)["widgets"]
        return [Place(w) for w in found if _matches(w, text=text, window=window, exact=exact)]

    def widget(self, name=None, cls=None, text=None, window=None, exact=True, timeout=None,
               enabled=None):
        """Waits for such a widget to be on screen and returns it."""
        def find():
            for w in self.widgets(name, cls, text, window, exact):
                if enabled is None or w["enabled"] == enabled:
                    return w
            return None
        what = " ".join(f"{k}={v!r}" for k, v in
                        (("name", name), ("class", cls), ("text", text), ("window", window))
                        if v is not None)
        return self._settled(find, timeout, f"widget {what}")

    def _settled(self, find, timeout, what):
        """What find() returns once it stands still: a window being laid out or moved by the
        window manager reports places that are gone a moment later."""
        last = [None]

        def steady():
            now = find()
            if now is None:
                last[0] = None
                return None
            before, last[0] = last[0], now
            same = before is not None and all(before.get(k) == now.get(k) for k in "xywh")
            return now if same else None
        return wait_until(steady, timeout, what, check=self.check, poll=0.03)

    def actions(self):
        return [Place(a) for a in self.ask({"q": "actions"})["actions"]]

    def action(self, text, menu=None, timeout=None, exact=True, window=None):
        """Waits for a menu-bar title or an open menu's item with this text (in the menu bar of
        the window whose title matches `window`, a regex, when given)."""
        def find():
            for a in self.actions():
                if ((menu is None or a["in"] == menu) and _matches(a, text=text, exact=exact)
                        and (window is None or re.search(window, a["window"] or ""))):
                    return a
            return None
        return self._settled(find, timeout, f"menu item {text!r}" + (f" in {menu!r}" if menu else ""))

    def items(self, view=None, cls=None):
        """What an item view (by object name and/or class) shows:
        {'view', 'rowCount', 'columnCount', 'cells': [Place...]}; {} when none is shown."""
        request = {"q": "items"}
        if view:
            request["name"] = view
        if cls:
            request["class"] = cls
        got = self.ask(request)["items"]
        if got:
            got["cells"] = [Place(c) for c in got["cells"]]
        return got

    def cell(self, view=None, text=None, row=None, column=None, timeout=None, cls=None):
        """Waits for a cell of an item view, by its text and/or row and column; scrolls nothing."""
        def find():
            got = self.items(view, cls)
            for c in (got or {}).get("cells", []):
                if ((text is None or c["text"] == text) and (row is None or c["row"] == row)
                        and (column is None or c["column"] == column)):
                    return c
            return None
        return self._settled(find, timeout, f"cell text={text!r} row={row} column={column} in "
                             f"{view or cls}")

    def wait_window(self, title=None, cls=None, name=None, timeout=None, active=False):
        """Waits for a top-level window (title a regex) and returns it."""
        def find():
            for w in self.windows():
                if ((title is None or re.search(title, w["window"] or ""))
                        and (cls is None or w["class"] == cls)
                        and (name is None or w["name"] == name)
                        and (not active or w["active"])):
                    return w
            return None
        return wait_until(find, timeout, f"a window title={title!r} class={cls!r}",
                          check=self.check)

    def wait_no_window(self, title=None, cls=None, name=None, timeout=None):
        def gone():
            return not any((title is None or re.search(title, w["window"] or ""))
                           and (cls is None or w["class"] == cls)
                           and (name is None or w["name"] == name) for w in self.windows())
        wait_until(gone, timeout, f"no window title={title!r} class={cls!r}", check=self.check)

    def wait_focus(self, name=None, cls=None, path=None, timeout=None):
        """Waits until the focus widget has this object name / class / path part; returns it."""
        def find():
            f = self.focus_widget()
            if not f:
                return None
            if ((name is None or f["name"] == name) and (cls is None or f["class"] == cls)
                    and (path is None or re.search(path, f["path"]))):
                return f
            return None
        def now():
            f = self.focus_widget()
            return f"{f['class']} {f['path']} {f.get('text', '')!r}" if f else "nothing"
        return wait_until(find, timeout, lambda: f"focus on name={name!r} class={cls!r} "
                          f"path={path!r} (it is on {now()})", check=self.check)

    def alert(self, text=None, timeout=None):
        """Waits for an alert (a message box) whose texts contain `text`; returns it."""
        def find():
            for w in self.widgets(cls="QMessageBox"):
                whole = (w.get("text") or "") + "\n" + (w.get("informativeText") or "")
                if text is None or text in whole:
                    return w
            return None
        return wait_until(find, timeout, f"an alert saying {text!r}", check=self.check)

    def answer_alert(self, button, text=None, timeout=None):
        """Clicks a button of the alert (by its label), as a person does."""
        box = self.alert(text, timeout)
        self.click(self.widget(cls="QPushButton", text=button, window=re.escape(box["window"])
                               if box["window"] else None, timeout=timeout))
        self.wait_gone(box, timeout)

    def wait_gone(self, place, timeout=None):
        """Waits until a widget described earlier (by path and class) is no longer shown."""
        def gone():
            return not any(w["path"] == place["path"] for w in self.widgets(cls=place["class"]))
        wait_until(gone, timeout, f"{place['class']} {place['path']} to close", check=self.check)

    # ---- keyboard and mouse ---------------------------------------------------------------------
    def xdotool(self, *args):
        self.check()
        done = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=_scaled(30))
        if done.returncode != 0:
            raise ScenarioFailure(f"xdotool {' '.join(args)} failed: {done.stderr.strip()}")

    def key(self, *keys):
        """Presses keys in turn, xdotool's names: 'Tab', 'Return', 'ctrl+n', 'shift+Tab'."""
        self.xdotool("key", "--delay", "30", *keys)

    def type(self, text):
        """Types text on the keyboard into whatever has the focus."""
        self.xdotool("type", "--delay", "15", "--", text)

    def _moves(self, *points):
        """xdotool commands that move the pointer through points, waiting for each arrival."""
        args = []
        for x, y in points:
            # --sync waits for the pointer to move, forever when it is there already.
            if self.pointer != (x, y):
                args += ["mousemove", "--sync", str(x), str(y)]
                self.pointer = (x, y)
        return args

    def move(self, x, y):
        moves = self._moves((x, y))
        if moves:
            self.xdotool(*moves)

    def click(self, where, button=1, double=False, offset=None):
        """Clicks the centre of a Place (or an (x, y) pair), or the point `offset` (dx, dy) from
        the Place's top left corner."""
        if isinstance(where, Place) and not where.in_view:
            raise ScenarioFailure(f"{where.get('class', 'cell')} {where.get('path') or where.get('text')!r} "
                                  "is out of view; a person would scroll to it first")
        x, y = where.centre if isinstance(where, Place) else where
        if offset:
            x, y = where["x"] + offset[0], where["y"] + offset[1]
        elif isinstance(where, Place) and where.get("class") in ("QCheckBox", "QRadioButton"):
            x = where["x"] + min(10, where["w"] // 2)  # its box, not the blank beyond its label
        self.xdotool(*self._moves((x, y)), "click",
                     *(["--repeat", "2", "--delay", "80"] if double else []), str(button))

    def reveal(self, find, over, most=40):
        """Scrolls with the mouse wheel over the Place `over` until find() returns a Place in
        view; returns it."""
        for _ in range(most):
            place = find()
            if place.in_view:
                return place
            x, y = over.centre
            self.move(x, y)
            top = over["seen"][1] if "seen" in over else over["y"]
            self.xdotool("click", "4" if place["y"] < top else "5")
        raise ScenarioFailure(f"could not scroll {place.get('path')!r} into view")

    def drag(self, start, end, steps=12, press_once=False, reselect=None):
        """Presses the left button on start, moves to end in steps and lets go. With press_once
        the press is never let go as a plain click to try again: a click there would change a
        selection of several items to the one clicked. A reselect callable lets it try again
        all the same: after a press that started nothing it lets go, calls reselect() to make
        the selection again, and presses anew."""
        x0, y0 = start.centre if isinstance(start, Place) else start
        x1, y1 = end.centre if isinstance(end, Place) else end
        path = [(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
                for i in range(1, steps + 1)]
        # A drag target answers the pointer's arrival; one more move inside it settles that.
        path += [(x1 + 1, y1), (x1, y1)]
        # The source starts its drag after a few moves; a busy program starts it late, and a
        # button let go before then drops nothing.
        start_moves = [(x0 + d, y0 + d) for d in (3, 6, 10)]
        told = self.dragging() is not None  # a program built before the probe knew drags
        single = press_once and reselect is None
        # A press that came while the program was busy (laying out, listing again) may start
        # nothing: let go and press again, a few times.
        for attempt in range(3):
            last = attempt == 2 or single
            self.xdotool(*self._moves((x0, y0)), "mousedown", "1", *self._moves(*start_moves))
            if not told:
                break
            try:
                wait_until(self.dragging, None if last else 5, "the drag to start",
                           check=self.check)
                break
            except ScenarioFailure:
                if last:
                    raise
                # More moves with the button held, for a program that saw the press late.
                self.xdotool(*self._moves(*[(x0 + d, y0 + d) for d in (14, 18, 24)]))
                try:
                    wait_until(self.dragging, 2, "the drag to start", check=self.check)
                    break
                except ScenarioFailure:
                    pass
                self.xdotool(*self._moves((x0, y0)), "mouseup", "1")
                if reselect is not None:
                    reselect()
        self.xdotool(*self._moves(*path), "mouseup", "1")
        if told:
            wait_until(lambda: not self.dragging(), None, "the drop", check=self.check)

    def dragging(self):
        """Whether a drag is under way in the program (None when its probe cannot tell)."""
        return self.ask({"q": "drag"}).get("dragging")

    def menu(self, *path):
        """Chooses a menu command of the active window with the mouse:
        menu('Records', 'Groups', 'New Group…')."""
        def title_in_active_window():
            # Asked again on every try: a window just closed can still be the active one for a
            # moment, and its menu bar is gone with it.
            state = self.focus()
            active = state["activeWindow"]
            if not active:
                return None
            modal = state["modal"]
            if modal:
                text = " ".join(filter(None, (modal.get("text"), modal.get("informativeText"))))
                raise ScenarioFailure(f"cannot reach the menu: {modal['class']} "
                                      f"{modal['window']!r} is in the way {text!r}")
            for a in self.actions():
                if (a["in"] == "menubar" and _matches(a, text=path[0], exact=True)
                        and (a["window"] or "") == (active["window"] or "")):
                    return a
            return None
        self.click(self._settled(title_in_active_window, None,
                                 f"menu item {path[0]!r} in the active window's menu bar"))
        for parent, item in zip(path, path[1:]):
            found = self.action(item, menu=parent)
            if not found["enabled"]:
                raise ScenarioFailure(f"menu item {item!r} in {parent!r} is disabled")
            self.click(found)

    def choose(self, combo, text):
        """Picks an item of a combo box (a Place) from its pop-up list with the mouse."""
        self.click(combo)
        self.click(self.cell(cls="QComboBoxListView", text=text))
        return wait_until(lambda: any(w["text"] == text for w in self.widgets(cls=combo["class"])
                                      if w["path"] == combo["path"]), None,
                          f"{text!r} chosen in {combo['path']}", check=self.check)

    def click_widget(self, name=None, cls=None, text=None, window=None):
        """Waits for an enabled widget and clicks it."""
        w = self.widget(name=name, cls=cls, text=text, window=window, enabled=True)
        self.click(w)
        return w

    def activate(self, title):
        """Brings the window with this title (a regex) forward, as a click on it in a task bar
        does, and waits until it is the active window."""
        self.xdotool("search", "--onlyvisible", "--name", title, "windowactivate", "--sync")
        return wait_until(lambda: (a := self.focus()["activeWindow"]) and
                          re.search(title, a["window"] or "") and a, None,
                          f"the window {title!r} active", check=self.check)

    def close_window(self, title):
        """Closes a window as a person does with the window manager's Alt+F4."""
        window = self.activate(title)
        self.key("alt+F4")
        self.wait_no_window(title=title, name=window["name"] or None)

    def screenshot(self, name):
        return self.display.screenshot(os.path.join(self.outdir, name + ".png"))
