"""The library's tiles and their right-click menus, as a person uses them."""

import os

import steps
from cardexo_e2e import ScenarioFailure, wait_until


def tile_menu(s, view, name, *path):
    """Right-clicks a tile and picks the menu's item (through its submenus)."""
    s.click(s.cell(view, text=name), button=3)
    for title in path:
        s.click(s.action(title))


def scenario_tile_menu_commands_that_ask_leave_the_program_running(s):
    s.launch()
    steps.new_database(s, "Contacts", "Trip")
    s.key("ctrl+w")
    steps.library_window(s)
    # An alert from a tile's menu, answered No, twice: the menu is gone by then.
    for _ in range(2):
        tile_menu(s, "dbList", "Trip", "Delete…")
        s.answer_alert("Cancel", text="Trip")
        s.check()
    tile_menu(s, "dbList", "Trip", "Share", "Add Template to Library")
    s.answer_alert("Cancel", text="Enter a name for the new template")
    tile_menu(s, "dbList", "Trip", "Share", "Add Template to Library")
    s.answer_alert("OK", text="Enter a name for the new template")
    s.answer_alert("OK", text="available templates")

    # The user's template has a menu of its own in the chooser.
    s.click_widget(name="newDatabase")
    chooser = s.wait_window(title="Choose Template")
    tile_menu(s, "templateList", "Trip", "Delete")
    # Escape: the chooser has a Cancel button of its own.
    box = s.alert("Trip")
    s.key("Escape")
    s.wait_gone(box)
    s.check()
    s.click_widget(name="cancel", window=chooser["window"])

    tile_menu(s, "dbList", "Trip", "Delete…")
    s.answer_alert("Delete", text="Trip")
    wait_until(lambda: not any(c["text"] == "Trip" for c in s.items("dbList")["cells"]), None,
               "Trip's tile gone", check=s.check)
    s.quit()
    if "Trip" in s.database_names():
        raise ScenarioFailure(f"Trip still stored: {s.database_names()}")
    models = os.path.join(s.data_dir, "Models")
    if not any(n.startswith("Trip") for n in os.listdir(models)):
        raise ScenarioFailure(f"the template is not in Models: {os.listdir(models)}")


def scenario_escape_closes_the_device_sync_alert_and_the_icon_sheet(s):
    """Escape answers Cancel in the device-sync alert (three buttons) and in the Icon sheet."""
    s.launch()
    steps.new_database(s, "Contacts", "Trip")
    s.key("ctrl+w")
    steps.library_window(s)
    for _ in range(2):
        s.menu("Backup", "Sync with iOS Device…")
        box = s.alert("Before clicking Sync")
        s.key("Escape")
        s.wait_gone(box)
        s.check()
    tile_menu(s, "dbList", "Trip", "Change Icon…")
    s.wait_window(title="^Icon$")
    s.wait_focus(name="iconList")
    s.key("Right", "Escape")
    s.wait_no_window(title="^Icon$")
    # The library answers the keyboard again.
    s.menu("Backup", "Sync with iOS Device…")
    box = s.alert("Before clicking Sync")
    s.key("Escape")
    s.wait_gone(box)
    s.quit()
