"""Steps several scenarios take, each as a person does it. Not a scenario file (no scenario_)."""

import re

from cardexo_e2e import ScenarioFailure, wait_until


def library_window(s):
    """The library ("Databases") window, once it is on screen."""
    return s.wait_window(title="^Databases$", name="MainWindow")


def new_database(s, template="Contacts", name="People"):
    """Library: New Database…, pick the template, Choose…, Create, type the name, Return, and
    open the new database with a double click. Returns the database window."""
    # A click that lands while the window manager is still placing the window goes elsewhere.
    s.wait_window(title="^Databases$", name="MainWindow", active=True)
    s.click_widget(name="newDatabase")
    s.click(s.cell("templateList", text=template))
    s.click_widget(name="choose", window="Choose Template")
    s.widget(name="previewTitle", text=template)
    s.click_widget(name="create")
    # The new tile's name is being edited.
    editor = s.wait_focus(cls="QLineEdit", path="dbList")
    s.key("ctrl+a")
    s.type(name)
    wait_until(lambda: s.focus_widget() and s.focus_widget()["text"] == name, None,
               f"the name {name!r} typed", check=s.check)
    s.key("Return")
    s.wait_gone(editor)
    tile = s.cell("dbList", text=name)
    s.click(tile, double=True)
    return open_window(s, name)


def open_window(s, name):
    """Waits for the database window of `name` with its records section ready."""
    window = s.wait_window(title="^" + re.escape(name) + "$", timeout=30)
    s.widget(name="addRecord", window="^" + re.escape(name) + "$", enabled=True, timeout=30)
    return window


def open_database(s, name):
    """Opens a database from the library with a double click on its tile."""
    library_window(s)
    s.click(s.cell("dbList", text=name), double=True)
    return open_window(s, name)


def editor(s, field, window=None):
    """The card form's editor of a field, by the field's name."""
    def find():
        for w in s.widgets(name="fieldEditor", window=window):
            if w["accessibleName"] == field:
                return w
        return None
    return wait_until(find, None, f"the editor of {field!r}", check=s.check)


def control(s, field, window=None):
    """The control of a field's editor that takes the focus (its line or text), by field name."""
    def find():
        for w in s.widgets(window=window):
            if (w["accessibleName"] == field and w["name"] != "fieldEditor"
                    and "fieldEditor" in w["path"]):
                return w
        return None
    return wait_until(find, None, f"the control of {field!r}", check=s.check)


def focused_field(s):
    """The name of the field whose editor has the keyboard focus, or None."""
    f = s.focus_widget()
    return f["accessibleName"] if f and "fieldEditor" in f["path"] else None


def wait_field_focus(s, field):
    return wait_until(lambda: focused_field(s) == field, None,
                      lambda: f"the focus in the editor of {field!r} (it is on {describe_focus(s)})",
                      check=s.check)


def describe_focus(s):
    f = s.focus_widget()
    if not f:
        return "nothing"
    return f"{f['class']} {f['path']} {f['accessibleName']!r} {f.get('text', '')!r}"


def type_into_form(s, values, tab=True):
    """Fills the card form: clicks the first field's control, then for each (field, text) types
    the text and presses Tab to go to the next (or, with tab=False, clicks the next field's
    control); checks the focus is in the field before typing and the text arrived after."""
    form = s.widget(name="fieldsView")
    for i, (field, text) in enumerate(values.items()):
        if i == 0 or not tab:
            s.click(s.reveal(lambda: control(s, field), form))
        wait_field_focus(s, field)
        s.type(text)
        wait_until(lambda: (s.focus_widget() or {}).get("text") == text, None,
                   lambda: f"{text!r} in {field!r} (it shows {describe_focus(s)})",
                   check=s.check)
        if tab and i + 1 < len(values):
            s.key("Tab")


def record_count(s, window=None):
    """The count under the card list, as a number."""
    label = s.widget(name="recordCount", window=window)
    found = re.search(r"\d+", label.get("text") or "")
    if not found:
        raise ScenarioFailure(f"no count in {label.get('text')!r}")
    return int(found.group())


def seed_records(s, database, rows):
    """Writes records straight into a database's file while the program is not running, for
    scenarios about something else than typing them. Rows are {field name: text}."""
    import os
    import sqlite3
    import time

    if s.program and s.program.proc.poll() is None:
        raise ScenarioFailure("records are seeded only while the program is not running")
    fields = s.fields(database)
    now = time.time()
    con = sqlite3.connect(os.path.join(s.bundle(database), "database.db"))
    try:
        for row in rows:
            columns = [f"`{fields[name][0]}`" for name in row] + ["create_date", "edit_date"]
            con.execute(f"INSERT INTO data_table ({', '.join(columns)}) VALUES "
                        f"({', '.join('?' * len(columns))})", [*row.values(), now, now])
        con.commit()
    finally:
        con.close()


def smart_group_sheet(s, name, field, operator, value):
    """Fills the smart-group sheet with one rule and presses OK."""
    sheet = s.wait_window(title="^Smart Group$")
    type_into_line(s, "smartGroupName", name)
    field_box = s.widget(name="field", window="^Smart Group$")
    if field_box["text"] != field:
        s.choose(field_box, field)
    operator_box = s.widget(name="operator", window="^Smart Group$")
    if operator_box["text"] != operator:
        s.choose(operator_box, operator)
    value_field = s.widget(name="value", window="^Smart Group$")
    s.click(value_field)
    s.type(value)
    s.click_widget(name="ok", window="^Smart Group$")
    s.wait_gone(sheet)


def editor_text(s, field, window=None):
    """What the card form shows in a field's control."""
    return control(s, field, window).get("text")


def print_dialog_to_pdf(s, path):
    """Answers the print dialog: the PDF printer, the file name typed in, then Print."""
    dialog = s.wait_window(cls="QPrintDialog", timeout=20)
    printers = s.widget(name="printers")
    if "PDF" not in (printers.get("text") or ""):
        s.choose(printers, "Print to File (PDF)")
    type_into_line(s, "filename", path)
    s.click_widget(cls="QPushButton", text="Print", window=dialog["window"] and None)
    s.wait_gone(dialog)


def print_to_pdf(s, path):
    """Prints what the window shows through File > Print… and its panel into a PDF file, and
    waits for the file."""
    import os

    s.menu("File", "Print…")
    panel = s.wait_window(title="^Print$")
    s.click_widget(name="print", window="^Print$")
    print_dialog_to_pdf(s, path)
    s.wait_gone(panel)
    wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 30, "the PDF file",
               check=s.check)


def database_with_records(s, name, rows, template="Contacts"):
    """A database made from a template in the library, its records seeded while the program was
    closed, open again in its window. Returns the window's title pattern."""
    s.launch()
    new_database(s, template, name)
    s.quit()
    seed_records(s, name, rows)
    s.launch()
    open_window(s, name)
    return "^" + re.escape(name) + "$"


def type_into_line(s, name, text):
    """Clicks a line edit (by object name), selects what it holds and types text over it."""
    s.click(s.widget(name=name, enabled=True))
    s.wait_focus(name=name)
    # A file name field's completer may take a key while its list pops up: a person looks and
    # types the name again.
    for attempt in (1, 2):
        s.key("ctrl+a")
        s.type(text)
        try:
            return wait_until(lambda: s.widget(name=name)["text"] == text, 5 * attempt,
                              f"{text!r} typed in {name}", check=s.check)
        except ScenarioFailure:
            if attempt == 2:
                raise
