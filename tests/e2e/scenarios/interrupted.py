"""Runs cut short: the program killed by its PID in the middle of a copy, or asked to quit while
one runs. The next start shows one whole set of databases, never a half one."""

import contextlib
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


# --- a copy down from the phone, cut short

FTP_SERVER = os.path.join(os.path.dirname(__file__), "..", "..", "device_sync", "ftp_test_server.py")
DEVICE_PORT = 4321  # the port the program uses for an address typed in
PASSWORD = "e2e-sync"
PHONE_ROWS = [{"Name": "Dee Dale", "City": "Bern"}, {"Name": "Eve East", "City": "Kyiv"}]


def phone_with_a_database(s, root):
    """The phone's folder holds Phone (made by the program, then moved off this computer) with
    many pictures, and an empty Templates folder. The program is left closed."""
    steps.database_with_records(s, "Phone", PHONE_ROWS)
    s.quit()
    os.makedirs(os.path.join(root, "Templates"), exist_ok=True)
    bundle = os.path.join(root, "Phone.cardexo")
    shutil.move(s.bundle("Phone"), bundle)
    os.makedirs(os.path.join(bundle, "images"), exist_ok=True)
    block = os.urandom(64 * 1024)
    for n in range(200):
        with open(os.path.join(bundle, "images", f"{n + 1000}"), "wb") as f:
            f.write(block)
    return {name: os.path.getsize(os.path.join(dirpath, name))
            for dirpath, _, files in os.walk(bundle) for name in files}


def start_phone(root, hold, held=r"RETR .*images/", log=None):
    """The companion-like FTP server on the program's port; the first command matching `held`
    (a picture's download) is held until the program is gone or a file "release" is in `hold`."""
    import subprocess
    server = subprocess.Popen(
        ["/usr/bin/python3", FTP_SERVER, "--root", root, "--password", PASSWORD,
         "--port", str(DEVICE_PORT), "--fault", held + "=hold", "--hold-dir", hold,
         *(["--log", log] if log else [])],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    if not line.startswith("PORT"):
        server.kill()
        raise ScenarioFailure(f"the FTP server did not start: {line!r}")
    return server


@contextlib.contextmanager
def phone_running(root, hold, held=r"RETR .*images/"):
    """The phone of start_phone while the block runs."""
    server = start_phone(root, hold, held)
    try:
        yield server
    finally:
        server.stdin.close()
        server.wait(10)


def restart(s):
    """Started again and quit: whatever was cut short is settled at the start."""
    s.launch()
    steps.library_window(s)
    s.quit()


def click_in_alert(s, label, text):
    box = s.alert(text=text)
    button = wait_until(
        # A box shown over another may be laid out a moment after it appears.
        lambda: next((b for b in s.widgets(cls="QPushButton", text=label)
                      if b["path"].startswith(box["path"]) and b.in_view), None),
        None, f"the alert's {label} button", check=s.check)
    s.click(button)


def press_in_alert(s, label, text):
    def closed():
        return not any(text in (w.get("text") or "") + "\n" + (w.get("informativeText") or "")
                       for w in s.widgets(cls="QMessageBox"))

    # On a loaded machine the window manager may still move a fresh alert as the click lands:
    # an alert still up after a while is clicked once more.
    for attempt in range(3):
        click_in_alert(s, label, text)
        try:
            wait_until(closed, 20, f"the alert saying {text!r} to close", check=s.check)
            return
        except ScenarioFailure:
            if attempt == 2:
                raise


def start_copy_down(s):
    """Starts the program and a sync with the phone at 127.0.0.1 that copies Phone down."""
    s.launch()
    steps.library_window(s)
    s.menu("Backup", "Sync with iOS Device…")
    # One alert follows the other in the same place: each is answered by its own button.
    press_in_alert(s, "Sync", "Before clicking Sync")
    press_in_alert(s, "Enter iOS device IP", "enter the IP address")
    s.wait_window(title="^iOS device IP address$")
    # Field by field, as a person checks each number typed.
    s.widget(cls="QLineEdit", window="^iOS device IP address$")
    fields = sorted(s.widgets(cls="QLineEdit", window="^iOS device IP address$"),
                    key=lambda w: w["x"])
    for field, number in zip(fields, ["127", "0", "0", "1"]):
        s.click(field)
        s.type(number)
        wait_until(lambda: any(w["path"] == field["path"] and w["text"] == number
                               for w in s.widgets(cls="QLineEdit",
                                                  window="^iOS device IP address$")),
                   None, f"{number} typed", check=s.check)
    s.key("Return")  # the window's OK
    s.cell("syncTable", text="Phone", timeout=30)
    tick = s.cell("syncTable", row=0, column=0)
    s.click(tick, offset=(10, tick["h"] // 2))
    s.click_widget(name="sync")


def scenario_copy_down_killed_leaves_no_half_database(s):
    root = os.path.join(s.home, "phone")
    hold = os.path.join(s.home, "hold")
    os.makedirs(hold)
    before = phone_with_a_database(s, root)
    s.set_setting("SyncPassword", PASSWORD)
    # No backup before the sync: the first picture fetched is the copy down's.
    s.set_setting("Backup", 0)
    with phone_running(root, hold):
        start_copy_down(s)
        # The copy has begun: a picture's download is held by the phone.
        wait_until(lambda: os.path.exists(os.path.join(hold, "held")), 60,
                   "the copy down under way", check=s.check)
        half = os.path.join(s.data_dir, "Databases", "Phone.cardexo_temp")
        had_half = os.path.isdir(half)
        if not had_half:
            raise ScenarioFailure("no copy down under way in the databases folder: "
                                  f"{os.listdir(os.path.join(s.data_dir, 'Databases'))}")
        s.kill()
    # Started again: the half copy is never taken for the database.
    restart(s)
    left = sorted(os.listdir(os.path.join(s.data_dir, "Databases")))
    if left:
        raise ScenarioFailure(f"after the restart the databases folder holds {left} "
                              f"(a half copy was there at the kill: {had_half})")
    after = {name: os.path.getsize(os.path.join(dirpath, name))
             for dirpath, _, files in os.walk(os.path.join(root, "Phone.cardexo"))
             for name in files}
    if after != before:
        raise ScenarioFailure("the phone's copy changed")
    print(f"killed mid copy-down (half copy present: {had_half}); nothing half was kept")


def quit_as_the_sync_ends(s, held, moment):
    """Ctrl+Q, Stop and Quit while a copy down from the phone nears its end (the command `held`
    is held by the phone): the program ends once the run is over, whatever the run would still
    show, and the next start finds Phone whole."""
    root = os.path.join(s.home, "phone")
    hold = os.path.join(s.home, "hold")
    os.makedirs(hold)
    phone_with_a_database(s, root)
    s.set_setting("SyncPassword", PASSWORD)
    s.set_setting("Backup", 0)
    with phone_running(root, hold, held):
        start_copy_down(s)
        wait_until(lambda: os.path.exists(os.path.join(hold, "held")), 60,
                   "the sync under way", check=s.check)
        s.program.quitting = True
        release = os.path.join(hold, "release")
        if moment == "result shown":
            # The run's result is on screen, the run not yet over: then Ctrl+Q.
            open(release, "w").close()
            s.alert(text="Sync successful.", timeout=60)
            s.key("ctrl+q")
            click_in_alert(s, "Stop and Quit", "Still running")
        elif moment == "result over the quit alert":
            # The quit alert is up as the run ends and shows its result over it.
            s.key("ctrl+q")
            s.alert(text="Still running")
            open(release, "w").close()
            press_in_alert(s, "OK", "Sync successful.")
            click_in_alert(s, "Stop and Quit", "Still running")
        else:
            # Stopped while the phone's copy is written: the stop waits for the write, and then
            # nothing more is asked of the person.
            s.key("ctrl+q")
            click_in_alert(s, "Stop and Quit", "Still running")
            open(release, "w").close()
        s.wait_exit(60)
    restart(s)
    if s.database_names() != ["Phone"] or len(s.records("Phone")) != len(PHONE_ROWS):
        raise ScenarioFailure(f"after the restart the databases are {s.database_names()}")


def scenario_stop_and_quit_while_the_sync_shows_its_result(s):
    quit_as_the_sync_ends(s, r"RETR .*images/", "result shown")


def scenario_stop_and_quit_asked_as_the_sync_ends(s):
    quit_as_the_sync_ends(s, r"RETR .*images/", "result over the quit alert")


def scenario_stop_and_quit_while_the_phone_copy_is_written(s):
    quit_as_the_sync_ends(s, r"STOR /Phone\.cardexo/database\.db", "during the swap")


# --- A Dropbox restore killed while it downloads ------------------------------------------------

FAKE_DROPBOX = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cloud",
                            "fake_dropbox.py")
APP_KEY = "e2eappkey"


@contextlib.contextmanager
def fake_dropbox(s):
    """The fake Dropbox of the cloud tests on 127.0.0.1, its files under the scenario's root;
    yields a function that posts one of its test controls."""
    import json
    import subprocess
    import urllib.request

    root = os.path.join(s.root, "dropbox")
    os.makedirs(root, exist_ok=True)
    server = subprocess.Popen(["python3", FAKE_DROPBOX, "--root", root, "--app-key", APP_KEY],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        if not line.startswith("PORT "):
            raise ScenarioFailure(f"the fake Dropbox did not start: {line!r}")
        address = f"http://127.0.0.1:{int(line.split()[1])}"

        def control(name, arg=None):
            request = urllib.request.Request(address + "/__control/" + name,
                                             data=json.dumps(arg or {}).encode(), method="POST")
            with urllib.request.urlopen(request, timeout=10) as answer:
                return json.loads(answer.read() or b"{}")

        for key in ("DropboxApiAddress", "DropboxContentAddress", "DropboxAuthorizeAddress"):
            s.set_setting(key, address)
        s.set_setting("DropboxAppKey", APP_KEY)
        # The browser the program opens for the link: it follows the page's redirect back to
        # the program, as a person's browser does once they allow the link.
        browser = os.path.join(s.root, "browser")
        with open(browser, "w") as f:
            f.write("#!/usr/bin/env python3\nimport sys, urllib.request\n"
                    "urllib.request.urlopen(sys.argv[1], timeout=30).read()\n")
        os.chmod(browser, 0o755)
        s.env["BROWSER"] = browser
        yield control
    finally:
        server.stdin.close()
        server.terminate()
        server.wait(10)


def link_dropbox(s):
    """Dropbox Settings…, Link Account: linked through the browser, for this run."""
    s.menu("Dropbox", "Dropbox Settings…")
    s.click_widget(name="linkUnlinkDropbox")
    wait_until(lambda: any(w.get("text") == "Unlink Account"
                           for w in s.widgets(name="linkUnlinkDropbox")),
               30, "the account linked", check=s.check)
    s.close_window("^Dropbox$")


def temporary_copies(s):
    folder = s.env["TMPDIR"]
    return sorted(n for n in os.listdir(folder) if n.startswith("cardexo-"))


def scenario_dropbox_restore_killed_mid_download_leaves_nothing(s):
    s.env["TMPDIR"] = os.path.join(s.root, "tmp")
    os.makedirs(s.env["TMPDIR"], exist_ok=True)
    steps.database_with_records(s, "Team", BACKED_UP)
    s.quit()
    with fake_dropbox(s) as control:
        s.launch()
        steps.library_window(s)
        link_dropbox(s)
        s.menu("Dropbox", "Back Up to Dropbox")
        # The open database windows are closed first when the program asks.
        s.answer_alert("Proceed", text="will be closed")
        s.answer_alert("OK", text="backed up", timeout=60)
        # The next download sends its first bytes, then waits a long time for the rest.
        control("download", {"stop_after": 2048, "stall_ms": 120000})
        s.menu("Dropbox", "Restore from Dropbox…")
        s.wait_window(title="^Restore from Dropbox$")
        s.click(s.widget(cls="QPushButton", text="Restore", window="^Restore from Dropbox$"))
        wait_until(lambda: any(e.get("endpoint") == "/2/files/download"
                               for e in control("log")),
                   30, "the backup's download under way", check=s.check)
        left = temporary_copies(s)
        if not left:
            raise ScenarioFailure("no download folder while the download runs")
        s.kill()
    # Started again: what the cut-short restore downloaded goes before the library is read.
    s.launch()
    steps.library_window(s)
    s.quit()
    if temporary_copies(s):
        raise ScenarioFailure(f"left in the temporary folder: {temporary_copies(s)}")
    if s.database_names() != ["Team"] or names(s, "Team") != sorted(r["Name"] for r in BACKED_UP):
        raise ScenarioFailure(f"the library after the restart: {s.database_names()}")
    print(f"killed mid-download with {left} in the temporary folder; after the restart none")
