"""A data folder the program cannot write in: read-only, or on a disk that is full. The alert says
which folder and why. Each runs the program in a mount namespace of its own (unshare), where the
data folder gets a read-only mount or a small file system; skipped where none can be made. And
what a power cut after the quit would leave of what the program wrote (its file operations
traced and replayed)."""

import os
import re
import shlex
import subprocess

import steps
from cardexo_e2e import ScenarioFailure, ScenarioSkipped, wait_until

ROWS = [{"Name": "Ann Archer", "City": "Oslo"}, {"Name": "Bob Brown", "City": "Rome"}]


def in_own_mounts(script):
    """A prefix that runs `script` (sh) as root of a user and mount namespace of its own, then the
    program in the same process: what the script mounts only the program sees."""
    unshare = ["unshare", "--user", "--map-root-user", "--mount"]
    try:
        tried = subprocess.run([*unshare, "mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", "/mnt"],
                               capture_output=True, text=True, timeout=20)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise ScenarioSkipped(f"no mount namespace here: {e}")
    if tried.returncode != 0:
        raise ScenarioSkipped(f"no mount namespace here: {tried.stderr.strip()}")
    return [*unshare, "sh", "-ec", script + '\nexec "$@"', "mounts"]


def expect_alert_naming(s, box, folder, cause):
    # Long paths carry break opportunities (zero-width spaces) where the box wraps them.
    text = ((box.get("text") or "") + "\n" + (box.get("informativeText") or "")).replace("\u200b", "")
    if folder not in text or not re.search(cause, text):
        raise ScenarioFailure(f"the alert does not name {folder!r} and {cause!r}: {text!r}")


def scenario_read_only_data_folder_says_so_and_quits(s):
    s.launch()
    steps.library_window(s)
    s.quit()
    before = sorted(os.listdir(s.data_dir))
    data = shlex.quote(s.data_dir)
    s.launch(wait_window=False, prefix=in_own_mounts(
        f"mount --bind {data} {data}; mount -o remount,bind,ro {data}"))
    box = s.alert(text="cannot start", timeout=30)
    expect_alert_naming(s, box, s.data_dir, "read-only")
    s.program.quitting = True
    # The program ends with the alert: the click is the last thing the probe sees.
    s.click(s.widget(cls="QPushButton", text="Quit"))
    s.wait_exit(30, status=2)
    # Nothing of the data folder was touched meanwhile.
    if sorted(os.listdir(s.data_dir)) != before:
        raise ScenarioFailure(f"the data folder holds {sorted(os.listdir(s.data_dir))}")


def team_on_a_full_disk(s):
    """Team with ROWS, opened in its window by a program whose data folder is full."""
    title = steps.database_with_records(s, "Team", ROWS)
    s.quit()
    data = shlex.quote(s.data_dir)
    kept = shlex.quote(os.path.join(s.home, "kept"))
    # The data folder on a small file system of its own, filled up to the last block.
    s.launch(prefix=in_own_mounts(
        f"cp -a {data} {kept}; mount -t tmpfs -o size=4m tmpfs {data}; cp -a {kept}/. {data}; "
        f"dd if=/dev/zero of={data}/filler bs=4096 2>/dev/null || true"))
    steps.library_window(s)
    if not s.windows() or not any(w["window"] == "Team" for w in s.windows()):
        steps.open_database(s, "Team")
    steps.open_window(s, "Team")
    return title


def scenario_full_disk_names_the_folder_when_a_record_cannot_be_added(s):
    title = team_on_a_full_disk(s)
    s.click_widget(name="addRecord", window=title)
    box = s.alert(text="Error creating new record")
    expect_alert_naming(s, box, os.path.join(s.data_dir, "Databases", "Team.cardexo"),
                        "disk is full")
    s.answer_alert("OK", text="Error creating new record")
    s.quit()
    # The database outside the small file system is as it was.
    if sorted(r["Name"] for r in s.records("Team")) != sorted(r["Name"] for r in ROWS):
        raise ScenarioFailure(f"Team holds {s.records('Team')}")


def scenario_full_disk_names_the_folder_when_a_form_edit_cannot_be_saved(s):
    team_on_a_full_disk(s)
    before = steps.editor_text(s, "City")
    s.click(steps.control(s, "City"))
    steps.wait_field_focus(s, "City")
    s.key("End")
    s.type(" North")
    s.key("Tab")
    box = s.alert(text="Error saving data")
    expect_alert_naming(s, box, os.path.join(s.data_dir, "Databases", "Team.cardexo"),
                        "disk is full")
    s.answer_alert("OK", text="Error saving data")
    # The form shows what the file holds, and no undo step stands for the save that failed.
    wait_until(lambda: steps.editor_text(s, "City") == before, None, "the city as stored",
               check=s.check)
    s.menu("Edit")
    undo = s.action("Undo", menu="Edit", exact=False)
    if undo["enabled"]:
        raise ScenarioFailure(f"the Edit menu offers {undo['text']!r} after a failed save")
    s.key("Escape")
    s.quit()
    if sorted(r["City"] for r in s.records("Team")) != sorted(r["City"] for r in ROWS):
        raise ScenarioFailure(f"Team holds {s.records('Team')}")


def scenario_cloud_folder_backup_names_the_file_where_its_folder_must_be(s):
    cloud = os.path.join(s.home, "CloudDrive")
    backups = os.path.join(cloud, "Documents", "Backups")
    os.makedirs(os.path.dirname(backups))
    with open(backups, "w") as f:
        f.write("a file, not the backups' folder")
    s.set_setting("CloudDriveFolder", cloud)
    s.launch()
    steps.library_window(s)
    s.menu("Backup", "Back Up to Cloud Folder")
    try:
        s.answer_alert("Proceed", text="will be closed", timeout=3)
    except ScenarioFailure:
        pass
    box = s.alert(text="Backup in the Cloud Folder failed", timeout=30)
    expect_alert_naming(s, box, backups, "is not a folder")
    s.answer_alert("OK", text="failed")
    s.quit()
    with open(backups) as f:
        if f.read() != "a file, not the backups' folder":
            raise ScenarioFailure("the file in the folder's place was changed")


# ---- a power cut after the program quit ----------------------------------------------------------
# The real program cannot be cut off from its disk here; its file operations are traced instead
# (strace) and replayed as a power cut after the quit would leave them: an entry made, renamed or
# removed in a folder is on the disk only once that folder is flushed after it, the bytes of a
# file only once the file is flushed after its last write.

TRACED = ("mkdir,mkdirat,open,openat,creat,rename,renameat,renameat2,link,linkat,unlink,unlinkat,"
          "rmdir,write,pwrite64,writev,pwritev,pwritev2,copy_file_range,sendfile,ftruncate,"
          "fallocate,fsync,fdatasync,syncfs,sync,close")
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')
FD_PATH = re.compile(r'\d+<((?:[^>\\]|\\.)*)>')


def _unquote(text):
    return text.encode("latin-1", "backslashreplace").decode("unicode_escape").encode(
        "latin-1").decode("utf-8", "replace")


class CutDisk:
    """Which entries and bytes a power cut right after the traced run would keep."""

    def __init__(self, existing):
        self.node_of = {p: i for i, p in enumerate(existing)}  # path -> node
        self.next = len(existing)
        self.time = 0
        self.entry_set = {}      # (parent node, name) -> time the entry last changed
        self.flushed = {}        # node -> time of its last flush
        self.written = {}        # node -> time of its last write
        self.flushed_all = -1

    def _node(self, path):
        if path not in self.node_of:
            self.node_of[path] = self.next
            self.next += 1
        return self.node_of[path]

    def _entry_changed(self, path):
        parent, name = os.path.split(path)
        self.entry_set[(self._node(parent), name)] = self.time

    def made(self, path):
        self.node_of.pop(path, None)
        self._node(path)
        self._entry_changed(path)

    def renamed(self, old, new):
        moved = {p: n for p, n in self.node_of.items() if p == old or p.startswith(old + "/")}
        for p in [p for p in self.node_of if p == new or p.startswith(new + "/")]:
            del self.node_of[p]
        for p, n in moved.items():
            del self.node_of[p]
            self.node_of[new + p[len(old):]] = n
        self._entry_changed(old)
        self._entry_changed(new)

    def removed(self, path):
        self.node_of.pop(path, None)
        self._entry_changed(path)

    def wrote(self, path):
        self.written[self._node(path)] = self.time

    def flushed_node(self, path):
        self.flushed[self._node(path)] = self.time

    def entry_on_disk(self, path):
        parent, name = os.path.split(path)
        changed = self.entry_set.get((self._node(parent), name))
        if changed is None:
            return True  # stood before the run
        return max(self.flushed.get(self._node(parent), -1), self.flushed_all) > changed

    def bytes_on_disk(self, path):
        written = self.written.get(self._node(path))
        if written is None:
            return True
        return max(self.flushed.get(self._node(path), -1), self.flushed_all) > written


def replay_trace(log, existing):
    disk = CutDisk(existing)
    pending = {}  # a call another thread's line cut in two, by thread
    for raw in open(log, encoding="latin-1"):
        pid, line = re.match(r"\s*(\d*)\s*(.*)", raw.rstrip("\n")).groups()
        if line.endswith("<unfinished ...>"):
            pending[pid] = line[:-len("<unfinished ...>")]
            continue
        resumed = re.match(r"<\.\.\. \w+ resumed>(.*)", line)
        if resumed:
            line = pending.pop(pid, "") + resumed.group(1)
        call = re.match(r"(\w+)\((.*)\)\s+=\s+(-?\d+)", line)
        if not call or call.group(3).startswith("-"):
            continue
        name, args = call.group(1), call.group(2)
        disk.time += 1
        strings = [_unquote(q) for q in QUOTED.findall(args)]
        fds = [_unquote(p) for p in FD_PATH.findall(args)]
        result = FD_PATH.search(line[line.rindex("= "):])
        if name in ("mkdir", "mkdirat") and strings:
            disk.made(os.path.abspath(strings[0]))
        elif name in ("open", "openat", "creat") and result:
            path = _unquote(result.group(1))
            if path not in disk.node_of:
                disk.made(path)
            if "O_TRUNC" in args:
                disk.wrote(path)
        elif name.startswith("rename") and len(strings) >= 2:
            disk.renamed(os.path.abspath(strings[0]), os.path.abspath(strings[1]))
        elif name in ("link", "linkat") and len(strings) >= 2:
            disk.made(os.path.abspath(strings[1]))
        elif name in ("unlink", "unlinkat", "rmdir") and strings:
            disk.removed(os.path.abspath(strings[0]))
        elif name in ("write", "pwrite64", "writev", "pwritev", "pwritev2", "ftruncate",
                      "fallocate") and fds:
            disk.wrote(fds[0])
        elif name == "copy_file_range" and len(fds) >= 2:
            disk.wrote(fds[1])
        elif name == "sendfile" and fds:
            disk.wrote(fds[0])
        elif name in ("fsync", "fdatasync") and fds:
            disk.flushed_node(fds[0])
        elif name in ("syncfs", "sync"):
            disk.flushed_all = disk.time
    return disk


def scenario_new_database_and_its_record_outlive_a_power_cut_after_quit(s):
    if subprocess.run(["strace", "-V"], capture_output=True).returncode != 0:
        raise ScenarioSkipped("no strace here")
    existing = []
    for top in (s.home,):
        for folder, dirs, files in os.walk(top):
            existing += [os.path.join(folder, n) for n in dirs + files]
    existing.append(s.home)
    log = os.path.join(s.outdir, "file-operations.log")
    s.launch(prefix=["strace", "-f", "-qq", "-y", "-s", "4096", "-o", log, "-e", "trace=" + TRACED])
    steps.new_database(s, "Contacts", "People")
    s.click_widget(name="addRecord", window="^People$")
    steps.type_into_form(s, {"Name": "Ada Lovelace"})
    s.quit()

    disk = replay_trace(log, existing)
    bundle = s.bundle("People")
    database = os.path.join(bundle, "database.db")
    lost = []
    path = database
    while path != s.home:
        if not disk.entry_on_disk(path):
            lost.append(f"the entry of {path!r} in its folder")
        path = os.path.dirname(path)
    if not disk.bytes_on_disk(database):
        lost.append(f"the last bytes written to {database!r}")
    if lost:
        raise ScenarioFailure("a power cut after the quit loses " + "; ".join(lost) +
                              f" (file operations in {log})")
    names = [r.get("Name") for r in s.records("People")]
    if "Ada Lovelace" not in names:
        raise ScenarioFailure(f"the typed record is not in the database: {names}")
