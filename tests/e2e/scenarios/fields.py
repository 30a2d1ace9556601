"""Define Fields: a field of every type added from the palette, then one record filled in."""

import steps
from cardexo_e2e import ScenarioFailure, wait_until

# Palette entry → the label given to the new field. The separator has no label to type.
KINDS = {
    "Small Text Field": "Title", "Large Text Field": "Story", "Number Field": "Pages",
    "Date Field": "Read On", "Time Field": "Start Time", "Date and Time Field": "Lent At",
    "Image Field": "Cover", "Choose Field": "Shelf", "Separator Field": None,
    "Calculation Field": "Score", "Email Field": "Mail", "Link Field": "Site",
    "Checkbox Field": "Signed", "Password Field": "Code", "Phone Field": "Phone",
}
# What the record gets, typed into its field, and what the file must then hold.
TYPED = {"Title": "Dune", "Story": "Sand and spice", "Pages": "412", "Mail": "a@b.example",
         "Site": "example.org/dune", "Code": "s3cret", "Phone": "555-0101"}


def add_field(s, kind, label):
    """Drags a palette entry onto the top of the Name box (a new field goes right below the main
    field) and renames it."""
    count = len(s.widgets(name="structureField"))
    name_box = min(s.widgets(name="structureField"), key=lambda b: b["y"])
    s.drag(s.cell("fieldPalette", text=kind),
           (name_box["x"] + name_box["w"] // 2, name_box["y"] + name_box["h"] // 6))
    wait_until(lambda: len(s.widgets(name="structureField")) == count + 1, None,
               f"the {kind} added", check=s.check)
    if label is None:
        return
    edit = wait_until(lambda: next((w for w in s.widgets(name="fieldLabel") if w["text"] == kind),
                                   None), None, f"the label of the new {kind}", check=s.check)
    s.click(edit)
    wait_until(lambda: (f := s.focus_widget()) and f["name"] == "fieldLabel" and f["y"] == edit["y"],
               None, "the focus in the new label", check=s.check)
    s.key("ctrl+a")
    s.type(label)
    wait_until(lambda: (s.focus_widget() or {}).get("text") == label, None, f"{label!r} typed",
               check=s.check)
    s.key("Return")
    wait_until(lambda: any(w["text"] == label for w in s.widgets(name="fieldLabel")), None,
               f"the label {label!r}", check=s.check)


def scenario_define_fields_of_every_type_then_fill_a_record(s):
    s.launch()
    window = "^Kinds$"
    steps.new_database(s, "None", "Kinds")
    s.click_widget(name="define", window=window)
    s.wait_window(title=window)
    wait_until(lambda: s.items("fieldPalette"), None, "the palette", check=s.check)
    for kind, label in KINDS.items():
        add_field(s, kind, label)
    s.click_widget(name="done", window=window)
    s.widget(name="addRecord", window=window, enabled=True)
    s.click_widget(name="addRecord", window=window)
    steps.type_into_form(s, {"Name": "Book One", **TYPED}, tab=False)
    s.key("Return")
    s.quit()

    fields = s.fields("Kinds")
    labels = {label for label in KINDS.values() if label} | {"Name"}
    if not labels <= set(fields):
        raise ScenarioFailure(f"fields stored: {sorted(fields)}")
    types = sorted(t for _, t in fields.values())
    if len(set(types)) < 15:
        raise ScenarioFailure(f"field types stored: {types}")
    records = s.records("Kinds")
    if len(records) != 1:
        raise ScenarioFailure(f"{len(records)} records stored: {records}")
    record = records[0]
    for field, text in TYPED.items():
        if str(record.get(field)) not in (text, text + ".0"):
            raise ScenarioFailure(f"{field!r} holds {record.get(field)!r}, typed {text!r}")
    for field in ("Read On", "Start Time", "Lent At", "Shelf", "Signed", "Cover"):
        # "," is an empty date-and-time (its date and time parts both empty), -1 no item chosen.
        if record.get(field) not in (None, "", 0, "0", ",", -1):
            raise ScenarioFailure(f"{field!r} holds {record.get(field)!r}; nobody set it")
