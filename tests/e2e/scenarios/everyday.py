"""Everyday use of a database window: search and sort, undo and redo, quitting mid-edit."""

import steps
from cardexo_e2e import ScenarioFailure, wait_until

TEAM = [
    {"Name": "Ann Archer", "Company": "Zeta", "City": "Oslo"},
    {"Name": "Bob Brown", "Company": "Alpha", "City": "Rome"},
    {"Name": "Cy Cole", "Company": "Mid", "City": "Bonn"},
    {"Name": "Di Dale", "Company": "Beta", "City": "Rome"},
]
WINDOW = "^Team$"


def team(s):
    """A Contacts database "Team" holding TEAM, open in its window."""
    steps.database_with_records(s, "Team", TEAM)
    wait_listed(s, sorted(p["Name"] for p in TEAM))


def listed(s):
    """The card list's names in the order shown."""
    cells = sorted(s.items("cardList")["cells"], key=lambda c: c["row"])
    return [c["text"] for c in cells]


def wait_listed(s, names):
    return wait_until(lambda: listed(s) == names, None, f"the card list to show {names}",
                      check=s.check)


def select_record(s, name):
    s.click(s.cell("cardList", text=name))
    steps.editor(s, "Name", WINDOW)
    wait_until(lambda: steps.editor_text(s, "Name") == name, None, f"{name!r} in the form",
               check=s.check)


def search_rome(s):
    """Searches the team for "rome" from the search field: two of them work there."""
    s.click(s.widget(name="search", window=WINDOW, enabled=True))
    s.wait_focus(name="search")
    s.type("rome")
    s.key("Return")
    wait_listed(s, ["Bob Brown", "Di Dale"])


def scenario_search_and_sort(s):
    team(s)
    search_rome(s)
    s.key("ctrl+a", "BackSpace")
    wait_listed(s, ["Ann Archer", "Bob Brown", "Cy Cole", "Di Dale"])
    s.type("nobody here")
    s.key("Return")
    wait_listed(s, [])
    s.key("ctrl+a", "BackSpace")

    # Sort by Company from the sort button under the list, then the other way round.
    s.click_widget(name="sortField", window=WINDOW)
    s.click(s.action("Company"))
    by_company = [p["Name"] for p in sorted(TEAM, key=lambda p: p["Company"])]
    wait_listed(s, by_company)
    s.click_widget(name="sortOrder", window=WINDOW)
    wait_listed(s, list(reversed(by_company)))
    s.quit()

    # The order chosen is the order the window opens with.
    s.launch()
    steps.open_window(s, "Team")
    wait_listed(s, list(reversed(by_company)))
    s.quit()


def scenario_search_cleared_by_its_clear_button(s):
    team(s)
    # An empty search field shows no clear button; one with text does, and a click on it ends
    # the search.
    if s.widgets(text="Clear Search", window=WINDOW):
        raise ScenarioFailure("the empty search field shows its clear button")
    search_rome(s)
    s.click_widget(text="Clear Search", window=WINDOW)
    wait_listed(s, ["Ann Archer", "Bob Brown", "Cy Cole", "Di Dale"])
    wait_until(lambda: s.widget(name="search", window=WINDOW)["text"] == "", None,
               "the search field emptied", check=s.check)
    wait_until(lambda: not s.widgets(text="Clear Search", window=WINDOW), None,
               "the clear button hidden again", check=s.check)
    s.quit()


def scenario_sort_turned_round_keeps_records_of_one_value_in_their_order(s):
    team(s)
    # By City from the list by Name: the two in Rome stay Bob before Di, whichever way round.
    by_city = ["Cy Cole", "Ann Archer", "Bob Brown", "Di Dale"]
    s.click_widget(name="sortField", window=WINDOW)
    s.click(s.action("City"))
    wait_listed(s, by_city)
    s.click_widget(name="sortOrder", window=WINDOW)
    wait_listed(s, ["Bob Brown", "Di Dale", "Ann Archer", "Cy Cole"])
    s.click_widget(name="sortOrder", window=WINDOW)
    wait_listed(s, by_city)
    # A record changed in between is sorted by its new value.
    select_record(s, "Bob Brown")
    s.click(s.reveal(lambda: steps.control(s, "City"), s.widget(name="fieldsView")))
    steps.wait_field_focus(s, "City")
    s.key("ctrl+a")
    s.type("Aachen")
    s.key("Tab")
    s.click_widget(name="sortOrder", window=WINDOW)
    wait_listed(s, ["Di Dale", "Ann Archer", "Cy Cole", "Bob Brown"])
    s.quit()


def scenario_undo_and_redo_across_fields(s):
    team(s)
    select_record(s, "Cy Cole")
    steps.type_into_form(s, {"Job Title": "Boss"})
    s.key("Tab")
    steps.wait_field_focus(s, "Phone")
    s.type("555-0101")
    s.key("Return")
    s.click(s.cell("cardList", text="Cy Cole"))  # leaves the field, as a person does to look
    wait_until(lambda: steps.editor_text(s, "Phone") == "555-0101", None, "the phone kept",
               check=s.check)

    s.menu("Edit", "Undo Typing")
    wait_until(lambda: steps.editor_text(s, "Phone") == "", None, "the phone undone",
               check=s.check)
    if steps.editor_text(s, "Job Title") != "Boss":
        raise ScenarioFailure("one Undo took back more than the last field's typing")
    s.menu("Edit", "Undo Typing")
    wait_until(lambda: steps.editor_text(s, "Job Title") == "", None, "the job title undone",
               check=s.check)
    s.menu("Edit", "Redo Typing")
    wait_until(lambda: steps.editor_text(s, "Job Title") == "Boss", None, "the job title redone",
               check=s.check)
    s.quit()

    cy = [r for r in s.records("Team") if r["Name"] == "Cy Cole"][0]
    if cy["Job Title"] != "Boss" or cy["Phone"] not in (None, ""):
        raise ScenarioFailure(f"after undo, undo, redo the record holds {cy}")


def scenario_quit_while_editing_keeps_the_edit_and_the_window(s):
    team(s)
    select_record(s, "Bob Brown")
    steps.type_into_form(s, {"Job Title": "Chef"})
    # Ctrl+Q with the field still being edited.
    s.quit()
    bob = [r for r in s.records("Team") if r["Name"] == "Bob Brown"][0]
    if bob["Job Title"] != "Chef":
        raise ScenarioFailure(f"the edit being typed at quit was not kept: {bob}")

    s.launch()
    steps.open_window(s, "Team")
    s.click(s.cell("cardList", text="Bob Brown"))
    wait_until(lambda: steps.editor_text(s, "Job Title") == "Chef", None,
               "the edit shown after the restart", check=s.check)
    s.quit()
