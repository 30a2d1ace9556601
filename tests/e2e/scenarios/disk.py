"""A data folder the program cannot write in: read-only, or on a disk that is full. The alert says
which folder and why. Each runs the program in a mount namespace of its own (unshare), where the
data folder gets a read-only mount or a small file system; skipped where none can be made."""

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
