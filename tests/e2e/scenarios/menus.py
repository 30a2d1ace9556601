"""The database window's menus as a person uses them: the Edit menu's text commands on a field of
the card form, Close Window, the selected group's commands in Records ▸ Groups."""

import re

import steps
from cardexo_e2e import ScenarioFailure, wait_until
from groups import group_button, groups_stored, name_prompt, selected_group

TEAM = [
    {"Name": "Ann Archer", "Company": "Zeta", "City": "Oslo"},
    {"Name": "Bob Brown", "Company": "Alpha", "City": "Rome"},
]


def show_record(s, name, window):
    s.click(s.cell("cardList", text=name))
    wait_until(lambda: steps.editor_text(s, "Name", window) == name, None, f"{name!r} in the form",
               check=s.check)


def scenario_edit_menu_cuts_from_one_field_and_pastes_into_another(s):
    window = steps.database_with_records(s, "Team", TEAM)
    show_record(s, "Ann Archer", window)
    s.click(steps.editor(s, "Company", window))
    steps.wait_field_focus(s, "Company")
    s.menu("Edit", "Select All")
    s.menu("Edit", "Cut")
    wait_until(lambda: not steps.editor_text(s, "Company", window), None,
               "Company emptied by Cut", check=s.check)
    s.key("Return")
    s.click(steps.editor(s, "City", window))
    steps.wait_field_focus(s, "City")
    s.menu("Edit", "Select All")
    s.menu("Edit", "Paste")
    wait_until(lambda: steps.editor_text(s, "City", window) == "Zeta", None,
               "Zeta pasted over Oslo", check=s.check)
    s.key("Return")
    s.screenshot("pasted")
    s.quit()

    ann = next(r for r in s.records("Team") if r["Name"] == "Ann Archer")
    if (ann["Company"] or "") != "" or ann["City"] != "Zeta":
        raise ScenarioFailure(f"Ann Archer stored as {ann}")


def scenario_ctrl_w_closes_the_database_window(s):
    window = steps.database_with_records(s, "Team", TEAM)
    s.wait_window(title=window, active=True)
    s.key("ctrl+w")
    wait_until(lambda: not any(re.search(window, w.get("title") or "") for w in s.windows()),
               None, "the database window to close", check=s.check)
    steps.library_window(s)
    s.quit()


def scenario_the_records_menu_renames_the_selected_group(s):
    window = steps.database_with_records(s, "Team", TEAM)
    s.menu("Records", "Groups", "New Group…")
    name_prompt(s, "Create new group", "Friends")
    wait_until(lambda: selected_group(s, window) == "Friends", None, "Friends highlighted",
               check=s.check)
    s.menu("Records", "Groups", "Rename Group…")
    name_prompt(s, "Rename Group", "Pals")
    group_button(s, "Pals", window)
    wait_until(lambda: selected_group(s, window) == "Pals", None, "Pals highlighted",
               check=s.check)
    s.quit()

    if list(groups_stored(s, "Team")) != ["Pals"]:
        raise ScenarioFailure(f"groups stored: {groups_stored(s, 'Team')}")


def scenario_undo_key_after_tab_takes_back_the_typing(s):
    window = steps.database_with_records(s, "Team", TEAM)
    show_record(s, "Ann Archer", window)
    s.click(steps.editor(s, "Company", window))
    steps.wait_field_focus(s, "Company")
    s.key("End")
    s.type(" Works")
    s.key("Tab")
    steps.wait_field_focus(s, "Job Title")
    wait_until(lambda: s.sql("Team", "SELECT count(*) FROM data_table WHERE `%s` = ?"
                             % s.fields("Team")["Company"][0], ("Zeta Works",))[0][0] == 1,
               None, "Zeta Works saved", check=s.check)
    s.key("ctrl+z")
    wait_until(lambda: steps.editor_text(s, "Company", window) == "Zeta", None,
               "the typing in Company undone", check=s.check)
    s.screenshot("undo-after-tab")
    s.quit()
    ann = [r for r in s.records("Team") if r["Name"] == "Ann Archer"][0]
    if ann["Company"] != "Zeta":
        raise ScenarioFailure(f"Company holds {ann['Company']!r} after the undo: {ann}")
