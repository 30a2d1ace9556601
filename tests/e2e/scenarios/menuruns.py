"""What once crashed the program from its menus and keys: a device sync chosen in a database
window's own menu bar (the command closes that window), Paste into a card-form field when nothing
was ever copied."""

import re

import steps
from cardexo_e2e import ScenarioFailure, wait_until

TEAM = [
    {"Name": "Ann Archer", "Company": "Zeta", "City": "Oslo"},
]


def windows_titled(s, title):
    return [w for w in s.windows() if re.search(title, w["window"] or "")]


def scenario_sync_with_device_from_the_database_windows_menu(s):
    window = steps.database_with_records(s, "Team", TEAM)
    # From the mouse, then from the keyboard: the command closes the window whose menu chose it,
    # and its alert waits with the menu's click still being handled.
    for by_keys in (False, True, False):
        s.activate(window)
        s.wait_window(title=window, active=True)
        if by_keys:
            s.key("alt+b")
            s.key("Return")
        else:
            s.menu("Backup", "Sync with iOS Device…")
        s.answer_alert("Cancel", text="Before clicking Sync")
        wait_until(lambda: not windows_titled(s, window), None,
                   "the database window closed for the sync", check=s.check)
        steps.library_window(s)
        steps.open_database(s, "Team")
    s.check()
    s.quit()
    if s.records("Team")[0]["Name"] != "Ann Archer":
        raise ScenarioFailure(f"the record after the syncs: {s.records('Team')}")


def scenario_paste_with_nothing_ever_copied(s):
    window = steps.database_with_records(s, "Team", TEAM)
    s.click(s.cell("cardList", text="Ann Archer"))
    for field in ("Company", "City"):
        s.click(steps.control(s, field, window))
        steps.wait_field_focus(s, field)
        s.key("ctrl+v")
        s.key("ctrl+a", "ctrl+v")
        s.check()
    s.click(steps.control(s, "City", window))
    steps.wait_field_focus(s, "City")
    s.type(" Nord")
    s.key("Return")
    s.quit()
    ann = s.records("Team")[0]
    if ann["City"] != "Oslo Nord" and ann["City"] != " Nord":
        raise ScenarioFailure(f"Ann Archer stored as {ann}")


def scenario_a_way_to_a_window_or_quit_after_the_last_window_closes(s):
    window = steps.database_with_records(s, "Team", TEAM)
    # The database window mostly off screen, the template chooser open in the library.
    s.activate(window)
    s.xdotool("search", "--onlyvisible", "--name", window, "windowmove", "1150", "950")
    s.activate("^Databases$")
    s.click_widget(name="newDatabase")
    s.wait_window(title="^Choose Template$")
    # Closing the library leaves only a window nobody can see: the library comes back.
    s.key("alt+F4")
    s.wait_window(title="^Choose Template$", active=True)
    # Closing the database window from its own keys leaves the library, active.
    s.activate(window)
    s.key("ctrl+w")
    wait_until(lambda: not windows_titled(s, window), None, "the database window closed",
               check=s.check)
    s.wait_window(title="^Choose Template$", active=True)
    s.quit()
