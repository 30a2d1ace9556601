"""The database window in everyday use: the first record of a new database, group commands from
the groups bar, Tab in the table and the card form, dates nobody typed."""

import steps
from cardexo_e2e import ScenarioFailure, wait_until

PEOPLE = ["Ann Archer", "Bob Brown", "Zed Zane"]


def empty(value):
    return value in (None, "")


def record_named(s, database, name, key="Name"):
    found = [r for r in s.records(database) if r.get(key) == name]
    if len(found) != 1:
        raise ScenarioFailure(f"{len(found)} records named {name!r}: {s.records(database)}")
    return found[0]


def add_record(s, window):
    count = steps.record_count(s, window)
    s.click_widget(name="addRecord", window=window)
    wait_until(lambda: steps.record_count(s, window) == count + 1, None, "the new record counted",
               check=s.check)


def expect_focus_in_form(s, field):
    """The focus is in the field's editor, never on a toolbar button."""
    steps.wait_field_focus(s, field)
    focus = s.focus_widget() or {}
    if "QToolBar" in focus.get("path", "") or focus.get("class") == "QToolButton":
        raise ScenarioFailure(f"the focus went to {steps.describe_focus(s)}")


def scenario_first_record_of_a_new_database(s):
    s.launch()
    steps.new_database(s, "Contacts", "People")
    add_record(s, "^People$")
    # The new record's form is ready for typing, its first field focused.
    expect_focus_in_form(s, "Name")
    s.type("Ann Archer")
    s.key("Tab")
    expect_focus_in_form(s, "Company")
    s.type("Acme Tools")
    s.key("Return")
    s.screenshot("first-record")
    s.quit()
    ann = record_named(s, "People", "Ann Archer")
    if ann["Company"] != "Acme Tools":
        raise ScenarioFailure(f"the company typed after Tab landed elsewhere: {ann}")
    if not empty(ann["Birthday"]):
        raise ScenarioFailure(f"Birthday holds {ann['Birthday']!r}; nobody typed it")


def scenario_group_commands_from_the_groups_bar(s):
    window = steps.database_with_records(s, "Team", [{"Name": n} for n in PEOPLE])
    # "Groups" → New Group → Return with no name: nothing is made.
    s.click_widget(name="groupsButton", window=window)
    s.click(s.action("New Group"))
    box = s.alert("Create new group")
    s.wait_focus(name="alertTextField")
    s.key("Return")
    s.wait_gone(box)
    # Again, and Escape.
    s.click_widget(name="groupsButton", window=window)
    s.click(s.action("New Group"))
    box = s.alert("Create new group")
    s.key("Escape")
    s.wait_gone(box)
    # Again, a name typed straight away (the field has the focus) and Return.
    s.click_widget(name="groupsButton", window=window)
    s.click(s.action("New Group"))
    box = s.alert("Create new group")
    s.wait_focus(name="alertTextField")
    s.type("Work")
    s.key("Return")
    s.wait_gone(box)
    s.widget(name="groupButton", text="Work", window=window)
    # The group button's own menu: Rename Group…
    s.click(s.widget(name="groupButton", text="Work", window=window), button=3)
    s.click(s.action("Rename Group…"))
    box = s.alert("Rename Group")
    s.wait_focus(name="alertTextField")
    s.key("ctrl+a")
    s.type("Team Mates")
    s.key("Return")
    s.wait_gone(box)
    s.widget(name="groupButton", text="Team Mates", window=window)
    # The bar still answers the mouse after its rebuilds.
    s.click(s.widget(name="groupButton", text="All", window=window))
    s.click_widget(name="newGroup", window=window)
    s.click(s.action("New Group"))
    box = s.alert("Create new group")
    s.key("Escape")
    s.wait_gone(box)
    s.screenshot("groups-bar")
    s.quit()
    names = [n for (n,) in s.sql("Team", "SELECT name FROM groups ORDER BY id")]
    if names != ["Team Mates"]:
        raise ScenarioFailure(f"groups stored: {names}")


def scenario_table_tab_after_the_sort_key_stays_in_the_record(s):
    window = steps.database_with_records(s, "Team", [{"Name": n} for n in PEOPLE])
    s.click_widget(name="sortField", window=window)
    s.click(s.action("Name"))
    s.click_widget(name="tableView", window=window)
    s.widget(name="recordTable", window=window)
    add_record(s, window)
    # The new record's first cell is being edited.
    s.wait_focus(cls="QLineEdit", path="recordTable")
    s.type("Gina Hall")
    s.key("Tab")
    s.wait_focus(cls="QLineEdit", path="recordTable")
    s.type("Wayne Ent")
    s.key("Return")
    s.screenshot("table-after-tab")
    s.quit()
    gina = record_named(s, "Team", "Gina Hall")
    if gina["Company"] != "Wayne Ent":
        raise ScenarioFailure(f"Gina Hall's company is {gina['Company']!r}")
    for name in PEOPLE:
        other = record_named(s, "Team", name)
        if not empty(other["Company"]):
            raise ScenarioFailure(f"{name}'s company became {other['Company']!r}")


def scenario_dates_are_written_only_by_the_user(s):
    s.launch()
    steps.new_database(s, "Books", "Shelf")
    window = "^Shelf$"
    for title, author in (("Emma", "Austen"), ("Dune", "Herbert")):
        add_record(s, window)
        steps.type_into_form(s, {"Title": title, "Author": author, "Series": "One"})
        s.key("Return")
    # A date picked for one book (the field opened with the mouse takes a moment) stays there:
    # the other book shows its empty date empty, with no picker open.
    s.click(s.cell("cardList", text="Emma"))
    wait_until(lambda: steps.editor_text(s, "Title") == "Emma", None, "Emma shown",
               check=s.check)
    s.click(steps.editor(s, "Lent On", window))
    wait_until(lambda: s.widgets(cls="DatePickerNotifyResponder", window=window), None,
               "the picker open", check=s.check)
    s.click(s.cell("cardList", text="Dune"))
    wait_until(lambda: steps.editor_text(s, "Title") == "Dune", None, "Dune shown",
               check=s.check)
    wait_until(lambda: not s.widgets(cls="DatePickerNotifyResponder", window=window), None,
               "no picker open on Dune", check=s.check)
    s.screenshot("dune-dates")
    s.quit()
    dune = record_named(s, "Shelf", "Dune", key="Title")
    emma = record_named(s, "Shelf", "Emma", key="Title")
    for book in (dune, emma):
        if book["Author"] not in ("Austen", "Herbert") or book["Series"] != "One":
            raise ScenarioFailure(f"a typed value landed elsewhere: {book}")
        if not empty(book["Purchased"]):
            raise ScenarioFailure(f"Purchased holds {book['Purchased']!r}; nobody typed it")
    if not empty(dune["Lent On"]):
        raise ScenarioFailure(f"Dune's Lent On holds {dune['Lent On']!r}; nobody typed it")
    if empty(emma["Lent On"]):
        raise ScenarioFailure("Emma's Lent On, opened by the user, holds no date")


def scenario_tab_and_clicks_in_the_card_form(s):
    window = steps.database_with_records(s, "Team", [{"Name": n} for n in PEOPLE])
    s.click(s.cell("cardList", text="Bob Brown"))
    wait_until(lambda: steps.editor_text(s, "Name") == "Bob Brown", None, "Bob shown",
               check=s.check)
    s.click(steps.editor(s, "Company", window))
    expect_focus_in_form(s, "Company")
    s.type("Birch Mill")
    s.key("Tab")
    expect_focus_in_form(s, "Job Title")
    s.type("Clerk")
    # A space typed next goes into the field, not to a toolbar button.
    s.type(" Two")
    # A click on another field while typing: the first is saved, the second is being edited.
    s.click(steps.editor(s, "Phone", window))
    expect_focus_in_form(s, "Phone")
    s.type("555-0100")
    s.key("shift+Tab")
    expect_focus_in_form(s, "Job Title")
    s.key("Return")
    s.screenshot("card-form-keys")
    s.quit()
    bob = record_named(s, "Team", "Bob Brown")
    wanted = {"Company": "Birch Mill", "Job Title": "Clerk Two", "Phone": "555-0100"}
    for field, value in wanted.items():
        if bob[field] != value:
            raise ScenarioFailure(f"{field} holds {bob[field]!r}, typed {value!r}: {bob}")
    if not empty(bob["Birthday"]):
        raise ScenarioFailure(f"Birthday holds {bob['Birthday']!r}; nobody typed it")
