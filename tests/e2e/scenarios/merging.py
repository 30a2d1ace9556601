"""Two computers that sync with one cloud folder, each changing things between the other's syncs:
a record typed on one, a member dragged into a group, a field deleted under a smart group, and
both versions of a record kept in the review. Nothing either computer made is lost, on either
computer or in the folder."""

import os
import plistlib
import sqlite3

import cloud
import groups
import keeping
import steps
from cardexo_e2e import ScenarioFailure, wait_until

ZOE = {"Name": "Zoë", "Job Title": "Clerk", "Street": "Old Road 1", "City": "Ghent"}
WINDOW = "^People$"


def folder_file(folder):
    return os.path.join(folder, "Documents", "Sync", "People.cardexo", "database.db")


def names_in(records):
    return sorted(r.get("Name") for r in records)


def stored_groups(path):
    """{group name: (smart, members' record ids or the rules)} of a database file."""
    con = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    try:
        return {name: (bool(smart), plistlib.loads(blob) if blob else [])
                for name, blob, smart in con.execute(
                    "SELECT name, array, smart FROM groups ORDER BY id")}
    finally:
        con.close()


def both_synced(s):
    """People with Zoë on A, synced to the folder, then copied down to B. Returns the folder
    and the computers, A in use."""
    folder = cloud.cloud_folder(s)
    computers = cloud.Computers(s)
    steps.database_with_records(s, "People", [ZOE])
    s.quit()
    cloud.sync(s, folder, "a-first")
    computers.use("B")
    cloud.sync(s, folder, "b-first")
    computers.use("A")
    return folder, computers


def type_record(s, name):
    """A new record typed into the card form."""
    cloud.open_people(s)
    count = steps.record_count(s, WINDOW)
    s.click_widget(name="addRecord", window=WINDOW)
    wait_until(lambda: steps.record_count(s, WINDOW) == count + 1, None, "the new record counted",
               check=s.check)
    steps.type_into_form(s, {"Name": name})
    s.key("Return")
    s.quit()


def scenario_a_record_typed_on_b_before_a_syncs_is_kept_everywhere(s):
    folder, computers = both_synced(s)
    computers.use("B")
    type_record(s, "Yann")
    # A syncs after B typed it; B's sync brings it to the folder after A's.
    computers.use("A")
    if cloud.sync(s, folder, "a-between"):
        raise ScenarioFailure("A's sync with nothing new asked about records")
    computers.use("B")
    cloud.sync(s, folder, "b-brings-it")
    computers.use("A")
    # Yann is listed as new in the folder, ticked: the review's OK keeps it.
    cloud.sync(s, folder, "a-gets-it")
    for who, records in (("A", s.records("People")), ("the folder",
                                                      cloud.folder_records(s, folder))):
        if names_in(records) != ["Yann", "Zoë"]:
            raise ScenarioFailure(f"after A's sync, {who} holds {names_in(records)}")
    computers.use("B")
    cloud.sync(s, folder, "b-again")
    if names_in(s.records("People")) != ["Yann", "Zoë"]:
        raise ScenarioFailure(f"B after its next sync: {names_in(s.records('People'))}")


def scenario_a_member_dragged_on_b_before_a_syncs_stays(s):
    folder, computers = both_synced(s)
    cloud.open_people(s)
    s.menu("Records", "Groups", "New Group…")
    groups.name_prompt(s, "Create new group", "Friends")
    wait_until(lambda: groups.selected_group(s, WINDOW) == "Friends", None,
               "Friends highlighted", check=s.check)
    s.quit()
    cloud.sync(s, folder, "a-group")
    computers.use("B")
    cloud.sync(s, folder, "b-group")
    cloud.open_people(s)
    s.click(groups.group_button(s, "All", WINDOW))
    groups.wait_listed(s, ["Zoë"])
    s.drag(s.cell("cardList", text="Zoë"), groups.group_button(s, "Friends", WINDOW))
    s.click(groups.group_button(s, "Friends", WINDOW))
    groups.wait_listed(s, ["Zoë"])
    s.quit()
    # A, whose group is untouched, syncs first and so dates its group later.
    computers.use("A")
    cloud.sync(s, folder, "a-untouched")
    computers.use("B")
    cloud.sync(s, folder, "b-member")
    computers.use("A")
    cloud.sync(s, folder, "a-member")
    expect_friends(s, folder, "A")
    computers.use("B")
    cloud.sync(s, folder, "b-again")
    expect_friends(s, folder, "B")


def expect_friends(s, folder, who):
    """Zoë in Friends on this computer and in the folder."""
    for where, records, path in (
            (who, s.records("People"), os.path.join(s.bundle("People"), "database.db")),
            ("the folder", cloud.folder_records(s, folder), folder_file(folder))):
        found = stored_groups(path)
        members = [m["i"] for m in found.get("Friends", (False, []))[1]]
        if members != [cloud.zoe(records)["id"]]:
            raise ScenarioFailure(f"after {who}'s sync, Friends in {where}: {found}")


def delete_city(s):
    """Define Fields: City deleted, then Done."""
    cloud.open_people(s)
    keeping.define_fields(s, WINDOW)
    keeping.delete_field(s, "City", WINDOW)
    s.click_widget(name="done", window=WINDOW)
    s.quit()


def smart_group_synced(s, name):
    """Both computers synced, then A's new smart group of the people in Ghent synced to B; B is
    the computer in use."""
    folder, computers = both_synced(s)
    cloud.open_people(s)
    s.menu("Records", "Groups", "New Smart Group…")
    steps.smart_group_sheet(s, name, field="City", operator="Is equal to", value="Ghent")
    groups.group_button(s, name, WINDOW)
    s.quit()
    cloud.sync(s, folder, "a-smart")
    computers.use("B")
    cloud.sync(s, folder, "b-smart")
    return folder, computers


def scenario_a_smart_group_keeps_its_rule_where_its_field_is_kept(s):
    # A: a field City-rule smart group, synced to B.
    folder, computers = smart_group_synced(s, "In Ghent")
    # B deletes City in Define Fields: its group gets the rule that matches nothing.
    delete_city(s)
    # B keeps the folder's structure, which still has City: the rule stays, the group too.
    cloud.sync(s, folder, "b-keeps-other", structure="other")
    for who, path in (("B", os.path.join(s.bundle("People"), "database.db")),
                      ("the folder", folder_file(folder))):
        found = stored_groups(path)
        smart, rules = found.get("In Ghent", (False, []))
        if not smart or [r.get("f") for r in rules] != ["Ghent"]:
            raise ScenarioFailure(f"In Ghent in {who}: {found}")
    # A deletes City and keeps its own structure: the group stays, with the rule that matches
    # nothing, and is still there after the next sync.
    computers.use("A")
    delete_city(s)
    cloud.sync(s, folder, "a-keeps-this", structure="this")
    computers.use("B")
    cloud.sync(s, folder, "b-after", structure="other")
    for who, path in (("B", os.path.join(s.bundle("People"), "database.db")),
                      ("the folder", folder_file(folder))):
        found = stored_groups(path)
        smart, rules = found.get("In Ghent", (False, []))
        if not smart or len(rules) != 1:
            raise ScenarioFailure(f"In Ghent in {who} after City went: {found}")


def scenario_keep_both_makes_two_records_for_good(s):
    folder, computers = both_synced(s)
    cloud.edit(s, "Job Title", "Engineer")
    cloud.sync(s, folder, "a-edit")
    computers.use("B")
    cloud.edit(s, "Street", "Rue Haute 5")
    # B's review: tick the other version too.
    s.launch()
    steps.library_window(s)
    cloud.run_command(s, "Sync with Cloud Folder…", folder, "unused",
                      sheet=lambda: s.widgets(name="syncTable"))
    s.cell("syncTable", text="People")
    s.click_widget(name="sync")
    s.widget(name="reviewOk")
    table = s.items("conflictTable")
    if not table or table["rowCount"] != 1:
        raise ScenarioFailure(f"B's review: {table}")
    checked = {c["column"]: c.get("checked") for c in table["cells"] if c["row"] == 0}
    for column in (0, table["columnCount"] // 2):
        if not checked.get(column):
            box = s.cell("conflictTable", row=0, column=column)
            s.click(box, offset=(10, box["h"] // 2))
    wait_until(lambda: all(c.get("checked") for c in s.items("conflictTable")["cells"]
                           if c["row"] == 0 and c["column"] in (0, table["columnCount"] // 2)),
               10, "both versions ticked", check=s.check)
    s.screenshot("b-keep-both")
    s.click_widget(name="reviewOk")
    cloud.finish_run(s, "succe")
    s.quit()

    def two_zoes(records, who):
        zoes = [r for r in records if r.get("Name") == "Zoë"]
        if len(zoes) != 2 or len({r["create_date"] for r in zoes}) != 2:
            raise ScenarioFailure(f"{who}: {records}")
        versions = sorted((r.get("Job Title"), r.get("Street")) for r in zoes)
        if versions != sorted([("Engineer", "Old Road 1"), ("Clerk", "Rue Haute 5")]):
            raise ScenarioFailure(f"{who} holds {versions}")

    two_zoes(s.records("People"), "B")
    two_zoes(cloud.folder_records(s, folder), "the folder")
    computers.use("A")
    cloud.sync(s, folder, "a-both")
    two_zoes(s.records("People"), "A")
    computers.use("B")
    cloud.sync(s, folder, "b-again")
    two_zoes(s.records("People"), "B after its next sync")
    two_zoes(cloud.folder_records(s, folder), "the folder at the end")


def edit_smart_rule(s, group, value):
    """The smart group's own menu: Edit Smart Group…, its one rule's value typed over."""
    cloud.open_people(s)
    s.click(groups.group_button(s, group, WINDOW), button=3)
    s.click(s.action("Edit Smart Group…"))
    sheet = s.wait_window(title="^Smart Group$")
    s.click(s.widget(name="value", window="^Smart Group$"))
    s.key("ctrl+a")
    s.type(value)
    wait_until(lambda: (s.focus_widget() or {}).get("text") == value, None,
               f"{value!r} typed as the rule's value", check=s.check)
    s.click_widget(name="ok", window="^Smart Group$")
    s.wait_gone(sheet)
    s.quit()


def group_rows(path, group):
    """How many groups of that name a database file holds."""
    con = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    try:
        return con.execute("SELECT count(*) FROM groups WHERE name = ?", (group,)).fetchone()[0]
    finally:
        con.close()


def rule_values(path, group):
    """The values of a smart group's rules in a database file; None when it is no smart group."""
    smart, rules = stored_groups(path).get(group, (False, []))
    return [r.get("f") for r in rules] if smart else None


def scenario_smart_rules_changed_both_ways_are_reviewed_and_one_is_kept(s):
    folder, computers = smart_group_synced(s, "Locals")
    # Each computer gives the rule another town, and changes Zoë another way; B does so last.
    computers.use("A")
    edit_smart_rule(s, "Locals", "Bruges")
    cloud.edit(s, "Job Title", "Engineer")
    cloud.sync(s, folder, "a-bruges")
    computers.use("B")
    cloud.edit(s, "Street", "Rue Haute 5")
    edit_smart_rule(s, "Locals", "Antwerp")
    review = cloud.sync(s, folder, "b-antwerp")
    # The group's row comes after Zoë's, B's newer version ticked on this computer's side, A's
    # not.
    rows = review["conflicts"] if review else []
    if (len(rows) != 2 or rows[0].count("Zoë") != 2 or
            sum("Locals" in text for text in rows[1]) != 2):
        raise ScenarioFailure(f"B's review: {review}")
    if len(review["ticked"][1]) != 1 or review["ticked"][1][0] != 0:
        raise ScenarioFailure(f"B's review ticks {review['ticked']} for Locals: {rows[1]}")
    b_file = os.path.join(s.bundle("People"), "database.db")
    for who, path in (("B", b_file), ("the folder", folder_file(folder))):
        if rule_values(path, "Locals") != ["Antwerp"] or group_rows(path, "Locals") != 1:
            raise ScenarioFailure(f"Locals in {who}: {stored_groups(path)}")
    computers.use("A")
    if cloud.sync(s, folder, "a-after"):
        raise ScenarioFailure("A's sync asked again about what B's review settled")
    a_file = os.path.join(s.bundle("People"), "database.db")
    if rule_values(a_file, "Locals") != ["Antwerp"] or group_rows(a_file, "Locals") != 1:
        raise ScenarioFailure(f"Locals on A: {stored_groups(a_file)}")
