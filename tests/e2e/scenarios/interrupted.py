"""Runs cut short: the program killed by its PID in the middle of a copy, or asked to quit while
one runs. The next start shows one whole set of databases, never a half one."""

import os
import re
import shutil
import sqlite3

import steps
from cardexo_e2e import ScenarioFailure, wait_until

NOW = [{"Name": "Ann Archer", "City": "Oslo"}]
BACKED_UP = [{"Name": "Bob Brown", "City": "Rome"}, {"Name": "Cy Cole", "City": "Lima"}]
PICTURES = 1500
PICTURE_BYTES = 96 * 1024


def names(s, database):
    return sorted(r["Name"] for r in s.records(database))


def library_with_a_big_backup(s):
    """Team holds NOW; a backup on this computer holds Team with BACKED_UP and many large
    pictures, so that copying it back takes a moment. The program is left closed."""
    steps.database_with_records(s, "Team", BACKED_UP)
    s.quit()
    backup = os.path.join(s.data_dir, "Backups", "Mac", "100", "Team.cardexo")
    shutil.copytree(s.bundle("Team"), backup)
    images = os.path.join(backup, "images")
    os.makedirs(images, exist_ok=True)
    block = os.urandom(PICTURE_BYTES)
    for n in range(PICTURES):
        with open(os.path.join(images, f"{n + 1000}"), "wb") as f:
            f.write(block)
    con = sqlite3.connect(os.path.join(s.bundle("Team"), "database.db"))
    try:
        con.execute("DELETE FROM data_table")
        con.commit()
    finally:
        con.close()
    steps.seed_records(s, "Team", NOW)


def start_restore(s):
    """Backup, Restore from This Computer…, the backup chosen, Restore confirmed."""
    s.launch()
    s.menu("Backup", "Restore from This Computer…")
    # Open database windows are closed first when the program asks.
    try:
        s.answer_alert("Proceed", text="closed", timeout=3)
    except ScenarioFailure:
        pass
    s.click(s.cell("backupsTable", row=0, column=0))
    s.click_widget(name="manageBackup")
    # The sheet's own button is labelled Restore too: the alert's is the one inside the alert.
    box = s.alert(text="replaced")
    button = wait_until(
        lambda: next((b for b in s.widgets(cls="QPushButton", text="Restore")
                      if b["path"].startswith(box["path"])), None),
        None, "the alert's Restore button", check=s.check)
    s.click(button)
    s.wait_gone(box)


def staging(s):
    return os.path.join(s.data_dir, "Databases_temp")


def copy_under_way(s):
    """Some pictures of the backup have been copied beside the databases."""
    images = os.path.join(staging(s), "Team.cardexo", "images")
    return os.path.isdir(images) and len(os.listdir(images)) >= 1


def expect_one_whole_set(s):
    left = [p for p in (staging(s), os.path.join(s.data_dir, "Databases.replaced"))
            if os.path.exists(p)]
    if left:
        raise ScenarioFailure(f"left beside the databases: {left}")
    if s.database_names() != ["Team"]:
        raise ScenarioFailure(f"the databases after the restart: {s.database_names()}")
    now = names(s, "Team")
    if now not in (sorted(r["Name"] for r in NOW), sorted(r["Name"] for r in BACKED_UP)):
        raise ScenarioFailure(f"Team after the restart holds {now}")
    if now == sorted(r["Name"] for r in BACKED_UP):
        pictures = os.listdir(os.path.join(s.bundle("Team"), "images"))
        if len([p for p in pictures if int(p) >= 1000]) != PICTURES:
            raise ScenarioFailure(f"the restored Team holds {len(pictures)} pictures")
    return now


def scenario_restore_killed_mid_copy_leaves_one_whole_set(s):
    library_with_a_big_backup(s)
    start_restore(s)
    wait_until(lambda: copy_under_way(s), 60, "the restore's copy under way", check=s.check)
    copied = len(os.listdir(os.path.join(staging(s), "Team.cardexo", "images")))
    s.kill()
    # Started again: the restore cut short is finished or undone before the library is read.
    s.launch()
    steps.library_window(s)
    s.quit()
    now = expect_one_whole_set(s)
    print(f"killed with {copied} of {PICTURES} pictures copied; after the restart Team holds "
          f"{'the backed-up records' if now == sorted(r['Name'] for r in BACKED_UP) else 'its own records'}")
    backups = os.listdir(os.path.join(s.data_dir, "Backups", "Mac"))
    if "100" not in backups:
        raise ScenarioFailure(f"the backup is gone: {backups}")


def scenario_quit_during_a_restore_offers_to_stop_it(s):
    library_with_a_big_backup(s)
    s.launch()
    s.menu("Backup", "Restore from This Computer…")
    try:
        s.answer_alert("Proceed", text="closed", timeout=3)
    except ScenarioFailure:
        pass
    s.cell("backupsTable", row=0, column=0)
    # The run waits for a choice behind its sheet: Ctrl+Q says what runs and offers to stop it.
    s.program.quitting = True
    s.key("ctrl+q")
    box = s.alert(text="Still running: Restore")
    # The program ends as soon as the run has stopped: no waiting for the alert to go.
    s.click(s.widget(cls="QPushButton", text="Stop and Quit", window=re.escape(box["window"])
                     if box["window"] else None))
    s.wait_exit(60)
    s.launch()
    steps.library_window(s)
    s.quit()
    if expect_one_whole_set(s) != sorted(r["Name"] for r in NOW):
        raise ScenarioFailure("the stopped restore replaced the databases")
