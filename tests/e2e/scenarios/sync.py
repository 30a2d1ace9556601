"""Two computers, each with its own data folder, share one cloud folder and sync one after the
other; both change Zoë's record between syncs. Every change is kept or shown for a choice."""

import os

import steps
from cardexo_e2e import ScenarioFailure, wait_until


class Computers:
    """Which computer's data folder the program sees; the others wait beside it."""

    def __init__(self, s):
        self.s = s
        self.current = "A"
        self.aside = os.path.join(s.home, "other computers")

    def use(self, name):
        if name == self.current:
            return
        os.makedirs(self.aside, exist_ok=True)
        os.rename(self.s.data_dir, os.path.join(self.aside, self.current))
        waiting = os.path.join(self.aside, name)
        if os.path.exists(waiting):
            os.rename(waiting, self.s.data_dir)
        self.current = name


def edit(s, field, text):
    """Opens People, puts `text` into `field` of its one record and quits."""
    s.launch()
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


def sync(s, shot):
    """Sync with Cloud Folder… from the library; answers the review dialog with its ticks as
    they stand. Returns whether a review of records changed on both sides was shown."""
    s.launch()
    steps.library_window(s)
    s.menu("Backup", "Sync with Cloud Folder…")
    s.cell("syncTable", text="People")
    # Sync is enabled once a database is ticked; the one synced last time already is.
    if not s.widget(name="sync")["enabled"]:
        tick = s.cell("syncTable", row=0, column=0)
        s.click(tick, offset=(10, tick["h"] // 2))
    s.click_widget(name="sync")

    def next_step():
        if s.widgets(name="conflictTable"):
            return "review"
        for box in s.widgets(cls="QMessageBox"):
            return "done" if "succe" in (box.get("text") or "") else "alert"
        return None
    step = wait_until(next_step, 60, "the review or the end of the sync", check=s.check)
    reviewed = step == "review"
    if reviewed:
        s.screenshot(shot)
        s.click_widget(name="reviewOk")
        step = wait_until(next_step, 60, "the end of the sync", check=s.check)
    if step != "done":
        raise ScenarioFailure("the sync did not end in success")
    s.answer_alert("OK", text="succe")
    steps.library_window(s)
    s.quit()
    return reviewed


def scenario_two_computers_change_one_record(s):
    cloud = os.path.join(s.home, "Cloud Drive")
    os.makedirs(cloud)
    s.set_setting("CloudDriveFolder", cloud)
    computers = Computers(s)
    steps.database_with_records(s, "People", [{"Name": "Zoë", "Job Title": "Clerk",
                                               "Street": "Old Road 1", "City": "Ghent"}])
    s.quit()
    if sync(s, "a-first"):
        raise ScenarioFailure("the first sync asked about records")
    computers.use("B")
    sync(s, "b-first")
    if [r["Name"] for r in s.records("People")] != ["Zoë"]:
        raise ScenarioFailure(f"B has {s.records('People')}")

    computers.use("A")
    edit(s, "Job Title", "Engineer")
    if sync(s, "a-one-sided"):
        raise ScenarioFailure("a change on one side only was put to the user")
    computers.use("B")
    edit(s, "Street", "Rue Haute 5")
    if not sync(s, "b-review"):
        raise ScenarioFailure("B's sync took one of two changed versions without a question")
    computers.use("A")
    edit(s, "City", "Bruges")
    if not sync(s, "a-review"):
        raise ScenarioFailure("A's sync took one of two changed versions without a question")
    # The newer version, A's, was ticked and kept.
    zoe = s.records("People")[0]
    if zoe.get("City") != "Bruges":
        raise ScenarioFailure(f"A after its sync: {zoe}")
