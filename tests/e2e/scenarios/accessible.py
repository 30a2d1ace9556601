"""Every control a person sees has a name that assistive technology can say: in the library's
window, its CSV import sheet and the preferences, and in a database window: both sections, the
card form's field editors, the table, and the CSV export and smart group sheets."""

import os
import re

import steps
from cardexo_e2e import ScenarioFailure, wait_until

# The accessible roles of controls (QAccessible::Role): buttons, check boxes, radio buttons,
# combo boxes, text fields, spin boxes, sliders, dials, lists, tables, trees and tab bars.
CONTROL_ROLES = {0x2B, 0x2C, 0x2D, 0x2E, 0x2A, 0x34, 0x33, 0x31, 0x21, 0x18, 0x23, 0x3C, 0x38,
                 0x39}
CLIENT = 0x0A
# Qt's own parts of a control, named through the control they belong to.
INNER_PARENTS = ("QComboBox", "QAbstractSpinBox", "QSpinBox", "QDoubleSpinBox", "QDateEdit",
                 "QTimeEdit", "QDateTimeEdit", "QScrollBar")


def is_control(w):
    if not w["visible"] or not w.in_view:
        return False
    if w["class"] in ("QScrollBar", "QHeaderView", "QMenuBar", "QMenu", "QToolBar"):
        return False
    if (w.get("name") or "").startswith("qt_"):
        return False
    parents = w["path"].split("/")[:-1]
    if parents and any(p in INNER_PARENTS for p in parents[-1:]):
        return False
    role = w.get("role")
    return role in CONTROL_ROLES or (role == CLIENT and w.get("takesFocus"))


def unnamed_controls(s, window):
    return [w for w in s.widgets(window=window)
            if is_control(w) and not (w.get("spokenName") or "").strip()]


def describe(widgets):
    return "\n".join(f"  {w['class']} {w['path']}" for w in widgets)


def note_unnamed(s, window, where, found):
    unnamed = unnamed_controls(s, window)
    if unnamed:
        found.append(f"{len(unnamed)} control(s) of {where} without an accessible name:\n"
                     f"{describe(unnamed)}")


def note_sheet(s, name, where, found, close):
    """Notes the unnamed controls of a sheet (by object name), then closes it with the keys or
    the button named in `close`."""
    sheet = s.wait_window(name=name, timeout=20)
    title = "^" + re.escape(sheet["window"]) + "$"
    s.activate(title)
    note_unnamed(s, title, where, found)
    if close.startswith("key:"):
        s.key(close[4:])
    else:
        s.click_widget(name=close, window=title)
    s.wait_no_window(title=title, name=name)


def scenario_every_control_has_an_accessible_name(s):
    found = []
    s.launch()
    s.wait_window(title="^Databases$", name="MainWindow", active=True)
    note_unnamed(s, "^Databases$", "the library", found)
    path = os.path.join(s.home, "trip.csv")
    with open(path, "w") as f:
        f.write("Name,Place\nAnn,Oslo\n")
    if s.launch_second(path) != 0:
        raise ScenarioFailure("the second launch with a CSV file failed")
    note_sheet(s, "importCSVSheet", "the CSV import sheet", found, "cancel")
    s.activate("^Databases$")
    s.menu("File", "Preferences…")
    note_sheet(s, "PreferencesWindow", "the preferences", found, "key:Escape")

    steps.new_database(s, "Contacts", "People")
    window = "^People$"
    note_unnamed(s, window, "the database window's records", found)
    s.click_widget(name="addRecord", window=window)
    steps.editor(s, "Name", window)
    note_unnamed(s, window, "the card form with a record", found)
    s.click_widget(name="tableView", window=window)
    wait_until(lambda: s.items("recordTable"), None, "the table", check=s.check)
    note_unnamed(s, window, "the table", found)
    s.menu("File", "Export as CSV…")
    note_sheet(s, "exportCSVSheet", "the CSV export sheet", found, "cancel")
    s.menu("Records", "Groups", "New Smart Group…")
    s.wait_window(title="^Smart Group$")
    note_unnamed(s, "^Smart Group$", "the smart group sheet", found)
    s.key("Escape")
    s.wait_no_window(title="^Smart Group$")
    s.click_widget(name="define", window=window)
    wait_until(lambda: s.items("fieldPalette"), None, "the palette", check=s.check)
    note_unnamed(s, window, "Define Fields", found)
    s.click_widget(name="done", window=window)
    s.quit()
    if found:
        raise ScenarioFailure("\n".join(found))
