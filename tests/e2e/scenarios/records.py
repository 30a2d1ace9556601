"""Typing records in the card form and the table, and finding them again after a restart."""

import steps
from cardexo_e2e import ScenarioFailure, wait_until

PEOPLE = [
    {"Name": "Ann Archer", "Company": "Acme Tools", "Job Title": "Buyer"},
    {"Name": "Bob Brown", "Company": "Birch Mill", "Job Title": "Clerk"},
    {"Name": "Cy Cole", "Company": "Cole & Sons", "Job Title": "Owner"},
]


def expect_only(s, database, wanted, key="Name"):
    """The database holds exactly the wanted records: each value in its field and every other
    field empty (no date, choice or number filled in by itself)."""
    records = s.records(database)
    if len(records) != len(wanted):
        raise ScenarioFailure(f"{len(records)} records stored, {len(wanted)} typed: {records}")
    by_key = {r.get(key): r for r in records}
    for values in wanted:
        stored = by_key.get(values[key])
        if stored is None:
            raise ScenarioFailure(f"no record with {key} {values[key]!r}: {records}")
        for field, value in stored.items():
            if field in ("id", "create_date", "edit_date"):
                continue
            expected = values.get(field)
            # -1 is how a choose field stores "no item chosen", 0 a picture field "no picture".
            if expected is None and value not in (None, "", -1, 0, "0"):
                raise ScenarioFailure(f"{field!r} of {values[key]!r} holds {value!r}; "
                                      "nobody typed it")
            if expected is not None and value != expected:
                raise ScenarioFailure(f"{field!r} of {values[key]!r} holds {value!r}, "
                                      f"typed {expected!r}")


def scenario_card_form_three_contacts_with_tab(s):
    s.launch()
    steps.new_database(s, "Contacts", "People")
    for person in PEOPLE:
        count = steps.record_count(s, "^People$")
        s.click_widget(name="addRecord", window="^People$")
        wait_until(lambda: steps.record_count(s, "^People$") == count + 1, None,
                   "the new record counted", check=s.check)
        steps.type_into_form(s, person)
        s.key("Return")
    s.quit()
    expect_only(s, "People", PEOPLE)

    s.launch()
    steps.open_window(s, "People")  # the window comes back as it was left
    names = {c["text"] for c in s.items("cardList")["cells"]}
    if not {p["Name"] for p in PEOPLE} <= names:
        raise ScenarioFailure(f"the card list after a restart shows {sorted(names)}")
    s.quit()
    expect_only(s, "People", PEOPLE)


def table_editor_cell(s):
    """(name in the row, column) of the table cell being edited, or None."""
    f = s.focus_widget()
    if not f or "recordTable" not in f["path"]:
        return None
    got = s.items("recordTable")
    current = [c for c in got["cells"] if c["current"]]
    if not current:
        return None
    row = current[0]["row"]
    names = [c["text"] for c in got["cells"] if c["row"] == row and c["column"] == 0]
    return (names[0] if names else None, current[0]["column"])


def scenario_table_view_sorted_by_the_typed_field_with_tab(s):
    others = [{"Name": "Ann Archer", "Company": "Acme"}, {"Name": "Zoe Zimmer", "Company": "Zed Co"}]
    typed = [
        {"Name": "Gina Hall", "Company": "Wayne Ent", "Job Title": "Chief"},
        {"Name": "Bo Bell", "Company": "Bell Inc", "Job Title": "Clerk"},
        {"Name": "Yan Yu", "Company": "Yu Ltd", "Job Title": "Owner"},
    ]
    window = steps.database_with_records(s, "People", others)
    s.click_widget(name="tableView", window=window)
    wait_until(lambda: s.items("recordTable"), None, "the table", check=s.check)
    for person in typed:
        rows = s.items("recordTable")["rowCount"]
        s.click_widget(name="addRecord", window=window)
        wait_until(lambda: s.items("recordTable")["rowCount"] == rows + 1, None, "the new row",
                   check=s.check)
        for column, field in enumerate(("Name", "Company", "Job Title")):
            # The editor stands in this record's cell of the field, wherever sorting put the row.
            expected = (None if column == 0 else person["Name"], column)
            wait_until(lambda: (at := table_editor_cell(s)) and
                       (at[1] == column and (column == 0 or at[0] == person["Name"])), None,
                       lambda: f"the cell editor on {field!r} of {person['Name']!r} (wanted "
                       f"{expected}, it is on {table_editor_cell(s)})", check=s.check)
            s.type(person[field])
            wait_until(lambda: (s.focus_widget() or {}).get("text") == person[field], None,
                       f"{person[field]!r} typed", check=s.check)
            s.key("Tab" if column < 2 else "Return")
    s.quit()
    expect_only(s, "People", others + typed)
