"""Groups and smart groups: made from the groups bar and from the menu, filled by drag, renamed and
deleted."""

import plistlib

import steps
from cardexo_e2e import ScenarioFailure, wait_until

TEAM = ["Ann Archer", "Bob Brown", "Cy Cole", "Di Dale"]


def groups_stored(s, database):
    """{group name: (smart, member record ids or rules)} as the database keeps them."""
    found = {}
    for name, blob, smart in s.sql(database, "SELECT name, array, smart FROM groups ORDER BY id"):
        found[name] = (bool(smart), plistlib.loads(blob) if blob else None)
    return found


def group_button(s, title, window):
    return s.widget(name="groupButton", text=title, window=window)


def selected_group(s, window):
    shown = [b for b in s.widgets(name="groupButton", window=window) if b.get("checked")]
    return shown[0]["text"] if len(shown) == 1 else None


def listed_names(s):
    return sorted(c["text"] for c in s.items("cardList")["cells"])


def name_prompt(s, title, name):
    """Answers a group-name prompt: types the name into its field and presses Return."""
    box = s.alert(title)
    steps.type_into_line(s, "alertTextField", name)
    s.key("Return")
    s.wait_gone(box)


def wait_listed(s, names):
    return wait_until(lambda: listed_names(s) == sorted(names), None,
                      f"the card list to show {sorted(names)}", check=s.check)


def team(s):
    window = steps.database_with_records(s, "Team", [{"Name": n} for n in TEAM])
    wait_listed(s, TEAM)
    return window


def scenario_new_group_from_groups_bar_then_drag_rename_delete(s):
    window = team(s)
    # No group yet: the bar offers its "Groups" button.
    s.click_widget(name="groupsButton", window=window)
    s.click(s.action("New Group"))
    name_prompt(s, "Create new group", "Friends")
    group_button(s, "Friends", window)
    wait_until(lambda: selected_group(s, window) == "Friends", None, "Friends highlighted",
               check=s.check)
    wait_listed(s, [])

    s.click(group_button(s, "All", window))
    wait_listed(s, TEAM)
    for person in ("Ann Archer", "Cy Cole"):
        s.drag(s.cell("cardList", text=person), group_button(s, "Friends", window))
    s.click(group_button(s, "Friends", window))
    wait_listed(s, ["Ann Archer", "Cy Cole"])

    # Its own menu: Rename Group…
    s.click(group_button(s, "Friends", window), button=3)
    s.click(s.action("Rename Group…"))
    name_prompt(s, "Rename Group", "Pals")
    group_button(s, "Pals", window)
    wait_listed(s, ["Ann Archer", "Cy Cole"])

    # A second group from the bar's "+", then deleted with "−".
    s.click_widget(name="newGroup", window=window)
    s.click(s.action("New Group"))
    name_prompt(s, "Create new group", "Gone Soon")
    wait_until(lambda: selected_group(s, window) == "Gone Soon", None, "the new group highlighted",
               check=s.check)
    s.click_widget(name="deleteGroup", window=window)
    s.answer_alert("Delete Group", text="Gone Soon")
    wait_until(lambda: not s.widgets(name="groupButton", text="Gone Soon", window=window), None,
               "the deleted group's button to go", check=s.check)
    s.quit()

    stored = groups_stored(s, "Team")
    if list(stored) != ["Pals"]:
        raise ScenarioFailure(f"groups stored: {stored}")
    ids = {r["Name"]: r["id"] for r in s.records("Team")}
    members = [m["i"] for m in stored["Pals"][1]]
    if sorted(members) != sorted([ids["Ann Archer"], ids["Cy Cole"]]):
        raise ScenarioFailure(f"Pals holds {members}, ids are {ids}")


def scenario_new_group_and_smart_group_from_the_menu(s):
    window = team(s)
    s.menu("Records", "Groups", "New Group…")
    name_prompt(s, "Create new group", "Work")
    group_button(s, "Work", window)
    wait_until(lambda: selected_group(s, window) == "Work", None, "Work highlighted",
               check=s.check)

    s.menu("Records", "Groups", "New Smart Group…")
    steps.smart_group_sheet(s, "B people", field="Name", operator="Begins with", value="B")
    group_button(s, "B people", window)
    wait_until(lambda: selected_group(s, window) == "B people", None, "the smart group highlighted",
               check=s.check)
    wait_listed(s, ["Bob Brown"])
    s.quit()

    stored = groups_stored(s, "Team")
    if set(stored) != {"Work", "B people"} or not stored["B people"][0] or stored["Work"][0]:
        raise ScenarioFailure(f"groups stored: {stored}")
    if [rule.get("f") for rule in stored["B people"][1]] != ["B"]:
        raise ScenarioFailure(f"the smart group's rule: {stored['B people'][1]}")


def bar_new_group_prompt(s, window):
    """From the groups bar with no group yet: "Groups" ▸ New Group; returns the prompt."""
    s.click_widget(name="groupsButton", window=window)
    s.click(s.action("New Group"))
    return s.alert("Create new group")


def scenario_groups_bar_new_group_answered_with_an_empty_name(s):
    window = team(s)
    box = bar_new_group_prompt(s, window)
    s.click(s.widget(name="alertTextField"))
    s.key("Return")
    s.wait_gone(box)
    # The bar and its menus are used again after the prompt.
    box = bar_new_group_prompt(s, window)
    s.key("Escape")
    s.wait_gone(box)
    s.menu("Records", "Groups", "New Group…")
    name_prompt(s, "Create new group", "After")
    group_button(s, "After", window)
    s.quit()
    if list(groups_stored(s, "Team")) != ["After"]:
        raise ScenarioFailure(f"groups stored: {groups_stored(s, 'Team')}")


def scenario_group_name_prompt_takes_typing_at_once(s):
    window = team(s)
    s.menu("Records", "Groups", "New Group…")
    box = s.alert("Create new group")
    # No click into the field: it has the focus when the prompt opens.
    s.wait_focus(name="alertTextField")
    s.type("Typed")
    s.key("Return")
    s.wait_gone(box)
    group_button(s, "Typed", window)
    s.quit()
    if list(groups_stored(s, "Team")) != ["Typed"]:
        raise ScenarioFailure(f"groups stored: {groups_stored(s, 'Team')}")


def all_shown_selected(s, view, rows):
    got = s.items(view)
    return (got and got["rowCount"] == rows and got["cells"]
            and all(c.get("selected") for c in got["cells"]))


def table_keys(s, *keys):
    """Keys to the record table, not to a cell: a click on a selected row edits its cell, which
    Escape ends."""
    s.click(s.cell("recordTable", row=0, column=0))
    wait_until(lambda: "recordTable" in ((s.focus_widget() or {}).get("path") or "") or None,
               None, "the focus in the table", check=s.check)
    if (s.focus_widget() or {}).get("name") != "recordTable":
        s.key("Escape")
        s.wait_focus(name="recordTable")
    s.key(*keys)


def scenario_select_all_of_many_then_a_group_and_delete_there(s):
    """Twenty thousand records: Ctrl+A in the table selects every one, a switch to a smart group
    with all of them selected lists its half, and Ctrl+A and Delete there delete that half
    alone."""
    people = [{"Name": f"A{i:05d}"} for i in range(10000)]
    others = [{"Name": f"B{i:05d}"} for i in range(10000)]
    window = steps.database_with_records(s, "Many", people + others)
    s.menu("Records", "Groups", "New Smart Group…")
    steps.smart_group_sheet(s, "A people", field="Name", operator="Begins with", value="A")
    wait_until(lambda: selected_group(s, window) == "A people", None, "the smart group shown",
               check=s.check)
    s.click(group_button(s, "All", window))
    s.click_widget(name="tableView", window=window)
    table_keys(s, "ctrl+a")
    wait_until(lambda: all_shown_selected(s, "recordTable", 20000) or None, None,
               "every record selected in the table", check=s.check)

    # The switch with every record selected lists the group's records.
    s.click(group_button(s, "A people", window))
    wait_until(lambda: (s.items("recordTable") or {}).get("rowCount") == 10000 or None, None,
               "the group's 10000 records listed", check=s.check)
    table_keys(s, "ctrl+a")
    wait_until(lambda: all_shown_selected(s, "recordTable", 10000) or None, None,
               "every record of the group selected", check=s.check)
    s.key("Delete")
    s.answer_alert("Delete")
    wait_until(lambda: (s.items("recordTable") or {}).get("rowCount", 0) == 0 or
               not s.items("recordTable") or None, None, "the group emptied", check=s.check)
    s.quit()

    names = sorted(r["Name"] for r in s.records("Many"))
    if names != sorted(r["Name"] for r in others):
        raise ScenarioFailure(f"{len(names)} records left, from {names[:3]}; the 10000 B records "
                              "alone should be")
