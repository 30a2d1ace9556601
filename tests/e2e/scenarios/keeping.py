"""What the window keeps where it belongs: typing after an edit that takes the record out of the
list, the values of a deleted field brought back by undo, smart groups after a field goes."""

import steps
from cardexo_e2e import ScenarioFailure, wait_until

RECIPES = [
    {"Recipe": "Boeuf Bourguignon", "Cuisine": "French", "Source": "Paul Bocuse"},
    {"Recipe": "Coq au Vin", "Cuisine": "French", "Source": "Julia Child"},
    {"Recipe": "Ratatouille", "Cuisine": "French", "Source": "Escoffier",
     "Ingredients": "Aubergine"},
    {"Recipe": "Paella", "Cuisine": "Spanish", "Source": "Grandmother"},
]

EXPENSES = [
    {"Expense": "Dinner", "Amount": "45", "Payee": "Bistro"},
    {"Expense": "Hotel", "Amount": "120", "Payee": "Inn"},
    {"Expense": "Taxi", "Amount": "25", "Payee": "Cabs"},
    {"Expense": "Stamps", "Amount": "3", "Payee": "Post"},
]


def listed(s):
    return sorted(c["text"] for c in s.items("cardList")["cells"])


def wait_listed(s, names):
    return wait_until(lambda: listed(s) == sorted(names), None,
                      f"the card list to show {sorted(names)}", check=s.check)


def show(s, window, key, name):
    s.click(s.cell("cardList", text=name))
    wait_until(lambda: steps.editor_text(s, key, window) == name, None, f"{name!r} in the form",
               check=s.check)


def retype(s, window, field, text):
    """Clicks a field's control in the card form and types text over what it holds."""
    s.click(s.reveal(lambda: steps.control(s, field, window), s.widget(name="fieldsView")))
    steps.wait_field_focus(s, field)
    s.key("ctrl+a")
    s.type(text)
    wait_until(lambda: (s.focus_widget() or {}).get("text") == text, None, f"{text!r} typed",
               check=s.check)


def search(s, window, text):
    s.click(s.widget(name="search", window=window, enabled=True))
    s.wait_focus(name="search")
    s.key("ctrl+a")
    s.type(text)
    s.key("Return")


def expect_nowhere(s, database, texts):
    for record in s.records(database):
        for field, value in record.items():
            # The record's own times are no field of the person's: 1797248702.999 holds "999".
            if field in ("id", "create_date", "edit_date"):
                continue
            if any(t in str(value) for t in texts):
                raise ScenarioFailure(f"{value!r} went into {field!r} of another record: {record}")


def expect_only_in(s, database, key, wanted):
    """Each text typed after an edit is in the edited record, whose form kept it, and nowhere
    else."""
    for text, name in wanted.items():
        holders = [r[key] for r in s.records(database)
                   if any(text in str(v) for f, v in r.items()
                          if f not in ("id", "create_date", "edit_date"))]
        if holders != [name]:
            raise ScenarioFailure(f"{text!r} went into {holders}, not only into {name!r}")


def expect_values(s, database, key, wanted):
    by_key = {r[key]: r for r in s.records(database)}
    for name, values in wanted.items():
        for field, value in values.items():
            got = by_key[name][field]
            if str(got) != value and not (_number(got) is not None and _number(got) == _number(value)):
                raise ScenarioFailure(f"{field} of {name!r} holds {got!r}, wanted {value!r}")


def _number(value):
    try:
        return float(value)
    except (TypeError, ValueError):
        return None


def smart_group(s, window, name, field, operator, value):
    s.menu("Records", "Groups", "New Smart Group…")
    steps.smart_group_sheet(s, name, field=field, operator=operator, value=value)
    s.widget(name="groupButton", text=name, window=window)


def scenario_card_form_edit_that_leaves_the_search(s):
    window = steps.database_with_records(s, "Cookbook", RECIPES, template="Recipes")
    search(s, window, "french")
    wait_listed(s, ["Boeuf Bourguignon", "Coq au Vin", "Ratatouille"])
    # Tab after the edit that takes the record out of the search.
    show(s, window, "Recipe", "Coq au Vin")
    retype(s, window, "Cuisine", "Breton")
    s.key("Tab")
    wait_listed(s, ["Boeuf Bourguignon", "Ratatouille"])
    s.type("ZZZ")
    s.screenshot("after-tab")
    # Return instead of Tab.
    show(s, window, "Recipe", "Ratatouille")
    retype(s, window, "Cuisine", "Breton")
    s.key("Return")
    wait_listed(s, ["Boeuf Bourguignon"])
    s.type("YYY")
    s.screenshot("after-return")
    s.key("Tab")
    s.quit()
    expect_only_in(s, "Cookbook", "Recipe", {"ZZZ": "Coq au Vin", "YYY": "Ratatouille"})
    expect_values(s, "Cookbook", "Recipe", {
        "Boeuf Bourguignon": {"Cuisine": "French", "Source": "Paul Bocuse"},
        "Coq au Vin": {"Cuisine": "Breton"},
    })


def scenario_card_form_edit_that_leaves_the_smart_group(s):
    window = steps.database_with_records(s, "Spent", EXPENSES, template="Expenses")
    smart_group(s, window, "Big", "Amount", "Is greater than", "20")
    wait_listed(s, ["Dinner", "Hotel", "Taxi"])
    show(s, window, "Expense", "Hotel")
    retype(s, window, "Amount", "5")
    s.key("Tab")
    wait_listed(s, ["Dinner", "Taxi"])
    # Digits: a number field would refuse letters.
    s.type("999")
    show(s, window, "Expense", "Taxi")
    retype(s, window, "Amount", "7")
    s.key("Return")
    wait_listed(s, ["Dinner"])
    s.type("888")
    s.screenshot("smart-group")
    s.key("Tab")
    s.quit()
    expect_only_in(s, "Spent", "Expense", {"999": "Hotel", "888": "Taxi"})
    expect_values(s, "Spent", "Expense", {
        "Dinner": {"Amount": "45", "Payee": "Bistro"},
        "Hotel": {"Amount": "5", "Payee": "Inn"},
    })


def scenario_table_tab_after_an_edit_that_leaves_the_smart_group(s):
    window = steps.database_with_records(s, "Spent", EXPENSES, template="Expenses")
    smart_group(s, window, "Big", "Amount", "Is greater than", "20")
    wait_listed(s, ["Dinner", "Hotel", "Taxi"])
    s.click_widget(name="tableView", window=window)
    hotel = s.cell("recordTable", text="Hotel")
    amount = [c for c in s.items("recordTable")["cells"]
              if c["row"] == hotel["row"] and c["text"].startswith("120")][0]
    s.click(amount)
    s.wait_focus(cls="QLineEdit", path="recordTable")
    s.key("ctrl+a")
    s.type("5")
    s.key("Tab")
    wait_until(lambda: s.items("recordTable")["rowCount"] == 2, None, "Hotel out of the table",
               check=s.check)
    s.type("777")
    s.key("Return")
    s.screenshot("table-after-tab")
    s.quit()
    expect_nowhere(s, "Spent", ["777"])
    expect_values(s, "Spent", "Expense", {"Hotel": {"Amount": "5", "Payee": "Inn"},
                                          "Dinner": {"Payee": "Bistro"},
                                          "Taxi": {"Payee": "Cabs"}})


def structure_box(s, label, window):
    """The Define Fields box of a field, by its label."""
    def find():
        for box in s.widgets(name="structureField", window=window):
            for edit in s.widgets(name="fieldLabel", window=window):
                if edit["text"] == label and box["x"] <= edit["x"] < box["x"] + box["w"] and \
                        box["y"] <= edit["y"] < box["y"] + box["h"]:
                    return box
        return None
    return wait_until(find, None, f"the box of {label!r}", check=s.check)


def delete_field(s, label, window):
    """Define Fields: the box's ✕, then "Delete Field" in the question."""
    def remove_button():
        box = structure_box(s, label, window)
        found = [b for b in s.widgets(cls="QToolButton", window=window)
                 if b["text"] == "✕" and box["x"] <= b["x"] < box["x"] + box["w"]
                 and box["y"] <= b["y"] < box["y"] + box["h"]]
        return found[0] if found else None
    area = [w for w in s.widgets(cls="QScrollArea", window=window) if "DefineFields" in w["path"]
            and "structureFields" not in w["path"]]
    s.click(s.reveal(remove_button, area[0]))
    s.answer_alert("Delete Field", text="Delete the field and all its data?")
    wait_until(lambda: not any(e["text"] == label for e in s.widgets(name="fieldLabel",
                                                                     window=window)),
               None, f"{label!r} gone", check=s.check)


def define_fields(s, window):
    s.click_widget(name="define", window=window)
    wait_until(lambda: s.items("fieldPalette"), None, "the palette", check=s.check)


def scenario_undo_of_delete_field_brings_the_values_back(s):
    window = steps.database_with_records(s, "Cookbook", RECIPES, template="Recipes")
    define_fields(s, window)
    delete_field(s, "Source", window)
    delete_field(s, "Ingredients", window)
    s.key("ctrl+z")
    s.key("ctrl+z")
    structure_box(s, "Source", window)
    structure_box(s, "Ingredients", window)
    s.click_widget(name="done", window=window)
    show(s, window, "Recipe", "Ratatouille")
    wait_until(lambda: steps.editor_text(s, "Source", window) == "Escoffier", None,
               "Escoffier shown as Ratatouille's source again", check=s.check)
    s.screenshot("after-undo")
    s.quit()
    expect_values(s, "Cookbook", "Recipe", {r["Recipe"]: {k: v for k, v in r.items()}
                                            for r in RECIPES})


def scenario_smart_group_after_its_rules_field_is_deleted(s):
    window = steps.database_with_records(s, "Spent", EXPENSES, template="Expenses")
    smart_group(s, window, "Big", "Amount", "Is greater than", "20")
    wait_listed(s, ["Dinner", "Hotel", "Taxi"])
    define_fields(s, window)
    delete_field(s, "Amount", window)
    s.click_widget(name="done", window=window)
    s.widget(name="cardList", window=window)
    # The group's rule went with the field; the rule put in its place matches no record.
    s.click(s.widget(name="groupButton", text="Big", window=window))
    wait_listed(s, [])
    s.screenshot("smart-group-emptied")
    s.click(s.widget(name="groupButton", text="All", window=window))
    wait_listed(s, [e["Expense"] for e in EXPENSES])
    s.quit()


# Keys that end an edit and go on, each case on its own record of twelve; the edit takes the
# record out of the search or the smart group, or moves it in the sort order.
KEYS = [("Tab",), ("Return", "Tab"), ("shift+Tab", "Tab"), ("KP_Enter", "Tab")]
KINDS = ["search", "smart group", "sorted"]
CREW = [{"Name": f"Crew {chr(ord('A') + i)}", "Company": "Zeta", "City": "Oslo"}
        for i in range(len(KEYS) * len(KINDS))] + [{"Name": "Keeper", "Company": "Alpha"}]


def list_by(s, window, kind):
    names = [p["Name"] for p in CREW]
    if kind == "search":
        search(s, window, "zeta")
        wait_listed(s, names[:-1])
    elif kind == "smart group":
        s.click(s.widget(name="search", window=window, enabled=True))
        s.key("ctrl+a", "BackSpace")
        smart_group(s, window, "Zetas", "Company", "Contains", "Zeta")
    else:
        s.click(s.widget(name="groupButton", text="All", window=window))
        wait_until(lambda: len(listed(s)) == len(CREW), None, "every record listed",
                   check=s.check)
        s.click_widget(name="sortField", window=window)
        s.click(s.action("Company"))


def edit_company_in_form(s, window, name, text):
    show(s, window, "Name", name)
    retype(s, window, "Company", text)


def edit_company_in_table(s, window, name, text):
    row = s.cell("recordTable", text=name)["row"]
    company = [c for c in s.items("recordTable")["cells"]
               if c["row"] == row and c["text"] == "Zeta"][0]
    s.click(company)
    s.wait_focus(cls="QLineEdit", path="recordTable")
    s.key("ctrl+a")
    s.type(text)


def keys_after_edits(s, table):
    window = steps.database_with_records(s, "Crew", CREW)
    cases = []
    for k, kind in enumerate(KINDS):
        if table:
            s.click_widget(name="cardView", window=window)
        list_by(s, window, kind)
        if table:
            s.click_widget(name="tableView", window=window)
        for i, keys in enumerate(KEYS):
            name = CREW[k * len(KEYS) + i]["Name"]
            marker = f"Mark{k}{i}x"
            if table:
                edit_company_in_table(s, window, name, f"Omega{k}{i}")
            else:
                edit_company_in_form(s, window, name, f"Omega{k}{i}")
            s.key(*keys)
            s.type(marker)
            s.key("Tab")
            s.screenshot(f"{kind}-{i}")
            cases.append((kind, keys, name, marker))
    s.quit()
    records = s.records("Crew")
    for kind, keys, name, marker in cases:
        holders = [r["Name"] for r in records
                   if any(marker in str(v) for f, v in r.items() if f != "Name")]
        others = [h for h in holders if h != name]
        if others:
            raise ScenarioFailure(f"{kind}, {'→'.join(keys)}: {marker} went into {others}")
        if not table and holders != [name]:
            raise ScenarioFailure(f"{kind}, {'→'.join(keys)}: {marker} not kept in {name}: "
                                  f"{[r for r in records if r['Name'] == name]}")
        edited = [r for r in records if r["Name"] == name][0]
        if edited["Company"] == "Zeta":
            raise ScenarioFailure(f"{kind}, {'→'.join(keys)}: the edit of {name} was lost")


def scenario_form_keys_after_an_edit_stay_in_its_record(s):
    keys_after_edits(s, table=False)


def scenario_table_keys_after_an_edit_reach_no_other_record(s):
    keys_after_edits(s, table=True)


def scenario_undo_of_deleting_a_number_of_a_calculation_computes_it_again(s):
    window = steps.database_with_records(s, "Spent", [
        {"Expense": "Dinner", "Amount": "45", "Tax": "5"},
        {"Expense": "Hotel", "Amount": "120", "Tax": "12"},
    ], template="Expenses")
    define_fields(s, window)
    delete_field(s, "Tax", window)
    s.key("ctrl+z")
    structure_box(s, "Tax", window)
    s.click_widget(name="done", window=window)
    show(s, window, "Expense", "Hotel")
    total = s.fields("Spent")["Total"][0]
    wait_until(lambda: [_number(v) for (v,) in s.sql("Spent", f"SELECT `{total}` FROM data_table "
                                                      "ORDER BY id")] == [50, 132],
               None, "the totals computed again", check=s.check)
    s.screenshot("totals-back")
    s.quit()
    expect_values(s, "Spent", "Expense", {"Dinner": {"Tax": "5", "Total": "50"},
                                          "Hotel": {"Tax": "12", "Total": "132"}})
