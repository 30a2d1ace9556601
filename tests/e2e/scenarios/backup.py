"""Backing up on this computer and syncing with the cloud folder leave a window on screen."""

import glob
import os
import shutil

import steps
from cardexo_e2e import ScenarioFailure, wait_until

TEAM = [{"Name": "Ann Archer", "City": "Oslo"}, {"Name": "Bob Brown", "City": "Rome"}]


def team(s, cloud=None):
    if cloud:
        os.makedirs(cloud, exist_ok=True)
        s.set_setting("CloudDriveFolder", cloud)
    steps.database_with_records(s, "Team", TEAM)
    # Only the database window stays on screen, as when a person works in one database.
    s.close_window("^Databases$")


def answer_alerts_until_done(s, done_text, answers):
    """Answers the alerts of a run: each alert whose text holds a key of `answers` gets that
    button; the run's last alert holds `done_text` and is answered with OK."""
    def next_alert():
        for box in s.widgets(cls="QMessageBox"):
            whole = (box.get("text") or "") + "\n" + (box.get("informativeText") or "")
            return box, whole
        return None
    while True:
        box, whole = wait_until(next_alert, 60, "the run's next alert", check=s.check)
        if done_text in whole:
            s.answer_alert("OK", text=done_text)
            return whole
        for key, button in answers.items():
            if key in whole:
                s.answer_alert(button, text=key)
                break
        else:
            raise ScenarioFailure(f"an alert nobody expected: {whole!r}")


def a_window_on_screen(s):
    """Waits for the library or a database window to be shown again after a run."""
    return s.wait_window(title="^(Databases|Team)$", timeout=20)


def scenario_back_up_on_this_computer_leaves_a_window(s):
    team(s)
    s.menu("Backup", "Back Up on This Computer")
    answer_alerts_until_done(s, "successful", {"will be closed": "Proceed"})
    a_window_on_screen(s)
    backups = glob.glob(os.path.join(s.data_dir, "Backups", "Mac", "**", "*"), recursive=True)
    if not any("Team" in p for p in backups):
        raise ScenarioFailure(f"no backup of Team under Backups/Mac: {backups[:20]}")
    s.quit()


def scenario_sync_with_the_cloud_folder_leaves_a_window(s):
    cloud = os.path.join(s.home, "CloudDrive")
    team(s, cloud)
    s.menu("Backup", "Sync with Cloud Folder…")
    s.answer_alert("Proceed", text="will be closed")
    s.cell("syncTable", text="Team")
    tick = s.cell("syncTable", row=0, column=0)
    s.click(tick, offset=(10, tick["h"] // 2))
    s.click_widget(name="sync")
    answer_alerts_until_done(s, "succe", {"will be closed": "Proceed"})
    a_window_on_screen(s)
    synced = glob.glob(os.path.join(cloud, "**", "Team*"), recursive=True)
    if not synced:
        raise ScenarioFailure(f"nothing of Team in the cloud folder: {os.listdir(cloud)}")
    s.quit()
    if sorted(r["Name"] for r in s.records("Team")) != ["Ann Archer", "Bob Brown"]:
        raise ScenarioFailure(f"Team after the sync: {s.records('Team')}")


def scenario_back_up_on_this_computer_after_the_backups_folder_was_removed(s):
    team(s)
    # A file manager removes the program's Backups folder while the program runs.
    shutil.rmtree(os.path.join(s.data_dir, "Backups"))
    s.menu("Backup", "Back Up on This Computer")
    # An error alert instead of the success is one nobody expected, and fails with its text.
    answer_alerts_until_done(s, "Backup successful.", {"will be closed": "Proceed"})
    a_window_on_screen(s)
    backups = glob.glob(os.path.join(s.data_dir, "Backups", "Mac", "*", "Team.cardexo"))
    if len(backups) != 1:
        raise ScenarioFailure(f"Backups/Mac holds {backups}")
    s.quit()
