"""The cloud folder as a new user meets it: chosen in Preferences, then backups, a restore, and
two computers that sync one after the other and both change one record. Every change is kept or
shown for a choice, and a window is on screen after every run."""

import glob
import os
import plistlib
import re
import sqlite3
import subprocess

import fields
import groups
import steps
from cardexo_e2e import SEED_SETTINGS, ScenarioFailure, wait_until

ZOE = {"Name": "Zoë", "Job Title": "Clerk", "Street": "Old Road 1", "City": "Ghent"}


def cloud_folder(s):
    """A folder beside the computers' home folders, as a cloud-drive client keeps one."""
    folder = os.path.join(os.path.dirname(s.home), "Cloud Drive")
    os.makedirs(folder, exist_ok=True)
    return folder


class Computers:
    """Which computer the program runs on: each has its own home, data and settings; the ones
    not in use wait beside it. Only while the program is not running."""

    def __init__(self, s):
        self.s = s
        self.current = "A"
        self.aside = os.path.join(os.path.dirname(s.home), "other computers")

    def use(self, name):
        if name == self.current:
            return
        os.makedirs(self.aside, exist_ok=True)
        os.rename(self.s.home, os.path.join(self.aside, self.current))
        waiting = os.path.join(self.aside, name)
        if os.path.exists(waiting):
            os.rename(waiting, self.s.home)
        else:
            for key in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
                os.makedirs(self.s.env[key], exist_ok=True)
            os.makedirs(os.path.dirname(self.s.settings_path), exist_ok=True)
            with open(self.s.settings_path, "w") as f:
                f.write(SEED_SETTINGS)
        self.current = name


def a_window_on_screen(s, database="People"):
    """The library or the database's window, shown again after a run."""
    return s.wait_window(title=f"^(Databases|{re.escape(database)})$", timeout=20)


def alert_text(box):
    return (box.get("text") or "") + "\n" + (box.get("informativeText") or "")


def choose_cloud_folder(s, folder, shot):
    """Answers "No Cloud Folder is set" with "Choose Cloud Folder…", then in the Sync pane of
    Preferences: Choose…, the folder's path typed into the folder dialog, Return. Closes
    Preferences once the pane shows the folder."""
    s.answer_alert("Choose Cloud Folder…", text="No Cloud Folder is set")
    s.wait_window(title="^Sync$", name="PreferencesWindow")
    if s.widget(name="cloudFolder")["text"] != "None chosen":
        raise ScenarioFailure(f"a folder before any was chosen: {s.widget(name='cloudFolder')}")
    s.click_widget(name="chooseCloudFolder")
    dialog = s.wait_window(title="^Choose the Cloud Folder$")
    steps.type_into_line(s, "fileNameEdit", folder)
    s.key("Return")
    s.wait_gone(dialog)
    wait_until(lambda: s.widget(name="cloudFolder")["text"] == folder, 10,
               f"{folder!r} shown in the Sync pane", check=s.check)
    s.screenshot(shot)
    s.close_window("^Sync$")


def run_command(s, menu_item, folder, shot, sheet=None):
    """Chooses a Backup menu command; when no cloud folder is set yet, chooses it through the
    alert and Preferences and chooses the command again. Answers the close-all question, asked
    when a database window is open. `sheet()` finds the run's own sheet, shown at once when
    nothing was to be asked."""
    def first():
        for box in s.widgets(cls="QMessageBox"):
            return box
        return {"sheet": True} if sheet and sheet() else None

    s.menu("Backup", menu_item)
    box = wait_until(first, 20, f"what {menu_item!r} shows", check=s.check)
    if "No Cloud Folder is set" in alert_text(box):
        choose_cloud_folder(s, folder, shot)
        s.activate("^(Databases|People)$")
        s.menu("Backup", menu_item)
        box = wait_until(first, 20, f"what {menu_item!r} shows", check=s.check)
    if "will be closed" in alert_text(box):
        s.answer_alert("Proceed", text="will be closed")


def icon_sides(s, window):
    """The sizes of the icon a window hands the window manager (its _NET_WM_ICON)."""
    shown = subprocess.run(["xprop", "-len", "4000000", "-id", window, "_NET_WM_ICON"], env=s.env,
                           capture_output=True, text=True, timeout=30).stdout
    return sorted({int(w) for w, _ in re.findall(r"Icon \((\d+) x (\d+)\)", shown)})


def expect_small_icon_on_the_alert(s):
    """The alert's title bar shows the program's icon in its small sizes; the window behind it
    keeps every size up to 256 pixels."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                            str(s.program.proc.pid), ""], env=s.env, capture_output=True,
                           text=True, timeout=30).stdout.split()
    modal = {w for w in found if "_NET_WM_STATE_MODAL" in subprocess.run(
        ["xprop", "-id", w, "_NET_WM_STATE"], env=s.env, capture_output=True, text=True,
        timeout=30).stdout}
    alerts = [icon_sides(s, w) for w in modal]
    others = [icon_sides(s, w) for w in found if w not in modal]
    if alerts != [[16, 32]]:
        raise ScenarioFailure(f"the alert's icon sizes: {alerts}")
    if [16, 24, 32, 48, 64, 128, 256] not in others:
        raise ScenarioFailure(f"no window behind the alert with the whole icon: {others}")


def finish_run(s, done_text):
    """Waits for the run's last alert, answers OK, and waits for a window on screen."""
    box = wait_until(lambda: next(iter(s.widgets(cls="QMessageBox")), None), 60,
                     "the end of the run", check=s.check)
    if done_text not in alert_text(box):
        raise ScenarioFailure(f"the run ended with {alert_text(box)!r}")
    expect_small_icon_on_the_alert(s)
    s.answer_alert("OK", text=done_text)
    a_window_on_screen(s)


def edit(s, field, text):
    """Opens People, puts `text` into `field` of its one record and quits."""
    s.launch()
    # The window open at the last quit comes back by itself.
    if any(re.search("^People$", w["window"] or "") for w in s.windows()):
        steps.open_window(s, "People")
    else:
        steps.open_database(s, "People")
    s.click(steps.control(s, field))
    s.key("ctrl+a")
    s.type(text)
    wait_until(lambda: (s.focus_widget() or {}).get("text") == text, None,
               f"{text!r} in {field!r}", check=s.check)
    s.key("Tab")
    s.quit()
    if s.records("People")[0].get(field) != text:
        raise ScenarioFailure(f"{field} after the edit: {s.records('People')}")


def zoe(records):
    """The one record, or a failure naming what is there."""
    if len(records) != 1 or records[0].get("Name") != "Zoë":
        raise ScenarioFailure(f"not Zoë alone: {records}")
    return records[0]


def folder_records(s, folder):
    """People's records in the cloud folder's sync copy, as {field name: stored value}."""
    return bundle_records(os.path.join(folder, "Documents", "Sync", "People.cardexo"))


def newest_backup_records(s):
    """People's records in this computer's newest backup; no backup is left half made."""
    backups = os.path.join(s.data_dir, "Backups", "Mac")
    names = os.listdir(backups)
    if not names or any(not n.isdigit() for n in names):
        raise ScenarioFailure(f"the backups of this computer: {names}")
    return bundle_records(os.path.join(backups, max(names, key=int), "People.cardexo"))


def bundle_records(bundle):
    path = os.path.join(bundle, "database.db")
    con = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    try:
        names = {str(i): n for i, n in con.execute("SELECT id, field_name FROM fields_table")}
        cur = con.execute("SELECT * FROM data_table ORDER BY id")
        columns = [d[0] for d in cur.description]
        return [{names.get(c, c): v for c, v in zip(columns, row)} for row in cur.fetchall()]
    finally:
        con.close()


def sync(s, folder, shot, structure=None):
    """Sync with Cloud Folder… from the library, People ticked; the review, when one is shown,
    is answered with its ticks as they stand. `structure` answers the structure dialog: "this"
    (OK with this computer's structure selected, as it opens) or "other" (Use Other Structure);
    None when no such dialog may come. Returns what the review showed: the conflict table's
    cells, the columns ticked in each row, and whether records without a partner were listed;
    None without a review."""
    s.launch()
    steps.library_window(s)
    run_command(s, "Sync with Cloud Folder…", folder, shot + "-preferences", 
                sheet=lambda: s.widgets(name="syncTable"))
    s.cell("syncTable", text="People")
    # Sync is enabled once a database is ticked; the one synced last time already is.
    if not s.widget(name="sync")["enabled"]:
        tick = s.cell("syncTable", row=0, column=0)
        s.click(tick, offset=(10, tick["h"] // 2))
    s.click_widget(name="sync")

    def next_step():
        if s.widgets(name="reviewOk"):
            return "review"
        if s.widgets(cls="QPushButton", text="Use Other Structure"):
            return "structure"
        return "alert" if s.widgets(cls="QMessageBox") else None
    review = None
    step = wait_until(next_step, 60, "the review or the end of the sync", check=s.check)
    if step == "structure":
        if structure is None:
            raise ScenarioFailure(f"{shot}: the structures were put to the user")
        s.screenshot(shot + "-structure")
        s.click(s.widget(cls="QPushButton", text="OK" if structure == "this"
                         else "Use Other Structure"))
        wait_until(lambda: not s.widgets(cls="QPushButton", text="Use Other Structure"), 20,
                   "the structure dialog to close", check=s.check)
        step = wait_until(next_step, 60, "the review or the end of the sync", check=s.check)
    elif structure is not None:
        raise ScenarioFailure(f"{shot}: no structure dialog")
    if step == "review":
        conflicts = s.items("conflictTable")
        review = {
            "conflicts": [[c["text"] for c in conflicts["cells"] if c["row"] == r]
                          for r in range(conflicts["rowCount"])] if conflicts else [],
            "ticked": [[c["column"] for c in conflicts["cells"] if c["row"] == r
                        and c.get("checked")]
                       for r in range(conflicts["rowCount"])] if conflicts else [],
            "unpartnered": bool(s.widgets(cls="QLabel", text="Only on this computer:")),
        }
        s.screenshot(shot)
        s.click_widget(name="reviewOk")
    finish_run(s, "succe")
    s.screenshot(shot + "-after")
    s.quit()
    return review


def expect_one_conflict(review, who):
    """The review shows Zoë's two versions as one conflict, and nothing without a partner."""
    if not review:
        raise ScenarioFailure(f"{who}'s sync took one of two changed versions without a question")
    if review["unpartnered"] or len(review["conflicts"]) != 1:
        raise ScenarioFailure(f"{who}'s review: {review}")
    texts = review["conflicts"][0]
    if texts.count("Zoë") != 2 or len([t for t in texts if re.search(r"\d{4}", t)]) != 2:
        raise ScenarioFailure(f"{who}'s review does not show both versions with dates: {texts}")


def expect_zoe_here_and_in_the_folder(s, folder, who, values):
    for records in (s.records("People"), folder_records(s, folder)):
        kept = zoe(records)
        if any(kept.get(field) != value for field, value in values.items()):
            raise ScenarioFailure(f"after {who}'s sync, not {values}: {records}")


def scenario_two_computers_change_one_record(s):
    folder = cloud_folder(s)
    computers = Computers(s)
    # Seeded with the full precision of Python's clock: more digits than the program stores.
    steps.database_with_records(s, "People", [ZOE])
    s.quit()
    if sync(s, folder, "a-first"):
        raise ScenarioFailure("the first sync asked about records")
    computers.use("B")
    if sync(s, folder, "b-first"):
        raise ScenarioFailure("copying down asked about records")
    zoe(s.records("People"))

    computers.use("A")
    edit(s, "Job Title", "Engineer")
    if sync(s, folder, "a-one-sided"):
        raise ScenarioFailure("a change on one side only was put to the user")
    if zoe(folder_records(s, folder))["Job Title"] != "Engineer":
        raise ScenarioFailure(f"the folder after A's sync: {folder_records(s, folder)}")
    # The backup the sync takes first holds this computer's copy as the sync found it.
    if zoe(newest_backup_records(s))["Job Title"] != "Engineer":
        raise ScenarioFailure(f"A's backup before its sync: {newest_backup_records(s)}")

    computers.use("B")
    edit(s, "Street", "Rue Haute 5")
    expect_one_conflict(sync(s, folder, "b-review"), "B")
    # B's version, the newer, was ticked and kept on both sides; A's stood beside it.
    expect_zoe_here_and_in_the_folder(s, folder, "B", {"Street": "Rue Haute 5",
                                                       "Job Title": "Clerk"})

    computers.use("A")
    edit(s, "City", "Bruges")
    expect_one_conflict(sync(s, folder, "a-review"), "A")
    expect_zoe_here_and_in_the_folder(s, folder, "A", {"City": "Bruges", "Job Title": "Engineer",
                                                       "Street": "Old Road 1"})


def scenario_back_up_and_restore_with_the_cloud_folder(s):
    folder = cloud_folder(s)
    steps.database_with_records(s, "People", [ZOE])
    run_command(s, "Back Up to Cloud Folder", folder, "preferences")
    finish_run(s, "Backup in the Cloud Folder succeeded")
    s.screenshot("after-backup")
    backups = glob.glob(os.path.join(folder, "**", "People.cardexo", "database.db"),
                        recursive=True)
    if not backups:
        raise ScenarioFailure(f"no backup of People in the cloud folder: {os.listdir(folder)}")
    s.quit()

    edit(s, "Job Title", "Engineer")
    s.launch()
    a_window_on_screen(s)
    s.activate("^(Databases|People)$")
    restore_list = "Restore from Cloud Folder backup"
    run_command(s, "Restore from Cloud Folder…", folder, "unused",
                sheet=lambda: s.widgets(cls="QLabel", text=restore_list))
    s.widget(cls="QLabel", text=restore_list)
    # The newest backup, the only one, is chosen already.
    restore = s.widget(cls="QPushButton", text="Restore", enabled=True)
    s.screenshot("restore-list")
    s.click(restore)
    # The question's own Restore button, not the list's behind it.
    box = s.alert("will be replaced")
    s.click(wait_until(lambda: next((b for b in s.widgets(cls="QPushButton", text="Restore")
                                     if b["path"].startswith(box["path"] + "/")), None),
                       10, "the question's Restore button", check=s.check))
    s.wait_gone(box)
    finish_run(s, "succe")
    s.screenshot("after-restore")
    s.quit()
    if zoe(s.records("People"))["Job Title"] != "Clerk":
        raise ScenarioFailure(f"after the restore: {s.records('People')}")


def open_people(s):
    """Starts the program and shows People's window (back by itself when it was open)."""
    s.launch()
    if any(re.search("^People$", w["window"] or "") for w in s.windows()):
        return steps.open_window(s, "People")
    return steps.open_database(s, "People")


def stored_groups(path):
    """{group name: [member record ids]} of the database file at `path`."""
    con = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    try:
        return {name: [m["i"] for m in plistlib.loads(blob)] if blob else []
                for name, blob in con.execute("SELECT name, array FROM groups ORDER BY id")}
    finally:
        con.close()


def expect_friends_and_colour(s, folder, who):
    """Zoë in Friends and her Colour Teal, on this computer and in the folder."""
    copies = {who: (s.records("People"), os.path.join(s.bundle("People"), "database.db")),
              "the folder": (folder_records(s, folder),
                             os.path.join(folder, "Documents", "Sync", "People.cardexo",
                                          "database.db"))}
    for where, (records, path) in copies.items():
        kept = zoe(records)
        if kept.get("Colour") != "Teal":
            raise ScenarioFailure(f"after {who}'s sync, Colour in {where}: {records}")
        if stored_groups(path) != {"Friends": [kept["id"]]}:
            raise ScenarioFailure(f"after {who}'s sync, the groups in {where}: "
                                  f"{stored_groups(path)}, records {records}")


def scenario_two_computers_add_a_field_and_a_group(s):
    folder = cloud_folder(s)
    computers = Computers(s)
    steps.database_with_records(s, "People", [ZOE])
    s.quit()
    sync(s, folder, "a-first")
    computers.use("B")
    sync(s, folder, "b-first")

    # A adds the field Colour and gives Zoë one.
    computers.use("A")
    window = "^People$"
    open_people(s)
    s.click_widget(name="define", window=window)
    wait_until(lambda: s.items("fieldPalette"), None, "the palette", check=s.check)
    fields.add_field(s, "Small Text Field", "Colour")
    s.click_widget(name="done", window=window)
    s.widget(name="addRecord", window=window, enabled=True)
    s.click(steps.control(s, "Colour"))
    s.type("Teal")
    wait_until(lambda: (s.focus_widget() or {}).get("text") == "Teal", None, "Teal typed",
               check=s.check)
    s.key("Tab")
    s.quit()
    if zoe(s.records("People")).get("Colour") != "Teal":
        raise ScenarioFailure(f"A's edit: {s.records('People')}")

    # B makes the group Friends and drags Zoë into it.
    computers.use("B")
    open_people(s)
    s.menu("Records", "Groups", "New Group…")
    groups.name_prompt(s, "Create new group", "Friends")
    wait_until(lambda: groups.selected_group(s, window) == "Friends", None, "Friends highlighted",
               check=s.check)
    s.click(groups.group_button(s, "All", window))
    groups.wait_listed(s, ["Zoë"])
    s.drag(s.cell("cardList", text="Zoë"), groups.group_button(s, "Friends", window))
    s.click(groups.group_button(s, "Friends", window))
    groups.wait_listed(s, ["Zoë"])
    s.quit()

    # A keeps its structure; B takes the folder's; A then gets the group without a question.
    computers.use("A")
    sync(s, folder, "a-field", structure="this")
    if zoe(folder_records(s, folder)).get("Colour") != "Teal":
        raise ScenarioFailure(f"the folder after A's sync: {folder_records(s, folder)}")
    computers.use("B")
    sync(s, folder, "b-group", structure="other")
    expect_friends_and_colour(s, folder, "B")
    computers.use("A")
    if sync(s, folder, "a-group"):
        raise ScenarioFailure("A's second sync asked about records")
    expect_friends_and_colour(s, folder, "A")
