"""The database window in everyday use: the first record of a new database, group commands from
the groups bar, Tab in the table and the card form, dates nobody typed."""

import re

import steps
from cardexo_e2e import ScenarioFailure, wait_until

PEOPLE = ["Ann Archer", "Bob Brown", "Zed Zane"]


def empty(value):
    return value in (None, "")


def untyped_number(value):
    """A number nobody typed: the file keeps it as 0."""
    return value in (None, "", 0)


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


# Dates are typed in the locale's short format with digits; the runner's C locale gives
# "d MM yyyy" (its month name becomes the month's number).
def typed_date(day, month, year):
    return f"{day} {month:02d} {year}"


def local_date(stored):
    """The local calendar date of a stored date value (seconds since 1970 as text)."""
    import datetime
    if empty(stored):
        return None
    return datetime.datetime.fromtimestamp(float(stored)).date()


def expect_date(record, field, year, month, day):
    import datetime
    got = local_date(record[field])
    if got != datetime.date(year, month, day):
        raise ScenarioFailure(f"{field} holds {record[field]!r} ({got}), typed "
                              f"{datetime.date(year, month, day)}: {record}")


def date_place(s, field, window):
    """The text a date editor shows at rest (a click on it opens the picker)."""
    editor = steps.editor(s, field, window)
    for w in s.widgets(cls="MouseDownTextField", window=window):
        if editor["x"] <= w["x"] < editor["x"] + editor["w"] and \
                editor["y"] <= w["y"] < editor["y"] + editor["h"]:
            return w
    return None


def date_text(s, field, window):
    place = date_place(s, field, window)
    return place.get("text") if place else None


def type_in_turn(s, entries, last="Return"):
    """From the focused field on: for each (field, text) waits for the focus there, types the
    text (nothing for None) and checks it arrived, then Tab to the next; `last` after the last."""
    for i, (field, text) in enumerate(entries):
        expect_focus_in_form(s, field)
        if text:
            s.type(getattr(text, "keys", text))
            wait_until(lambda: (s.focus_widget() or {}).get("text") == text, None,
                       lambda: f"{text!r} in {field!r} (it shows {steps.describe_focus(s)})",
                       check=s.check)
        s.key(last if i + 1 == len(entries) else "Tab")


def scenario_a_date_typed_with_digits_is_stored(s):
    s.launch()
    window = "^People$"
    steps.new_database(s, "Contacts", "People")
    # Tab into Birthday, digits, Tab away.
    add_record(s, window)
    s.type("Ann Archer")
    s.click(s.reveal(lambda: steps.control(s, "Country"), s.widget(name="fieldsView")))
    expect_focus_in_form(s, "Country")
    s.type("Wales")
    s.key("Tab")
    expect_focus_in_form(s, "Birthday")
    s.type(typed_date(15, 3, 1985))
    wait_until(lambda: (s.focus_widget() or {}).get("text") == typed_date(15, 3, 1985), None,
               "the date typed into the picker", check=s.check)
    s.key("Tab")
    wait_until(lambda: steps.focused_field(s) != "Birthday", None, "the focus out of Birthday",
               check=s.check)
    wait_until(lambda: date_text(s, "Birthday", window), None, "the typed birthday shown",
               check=s.check)
    s.screenshot("birthday-tab")
    # A click into the date, digits, Return.
    add_record(s, window)
    s.type("Bob Brown")
    s.key("Return")
    s.click(s.reveal(lambda: date_place(s, "Birthday", window), s.widget(name="fieldsView")))
    wait_until(lambda: s.widgets(cls="DatePickerNotifyResponder", window=window), None,
               "the picker open", check=s.check)
    s.type(typed_date(7, 11, 2001))
    s.key("Return")
    s.screenshot("birthday-return")
    # Ann's again, typed over the whole date selected.
    s.click(s.cell("cardList", text="Ann Archer"))
    wait_until(lambda: steps.editor_text(s, "Name") == "Ann Archer", None, "Ann shown",
               check=s.check)
    s.click(s.reveal(lambda: date_place(s, "Birthday", window), s.widget(name="fieldsView")))
    wait_until(lambda: s.widgets(cls="DatePickerNotifyResponder", window=window), None,
               "the picker open", check=s.check)
    s.key("ctrl+a")
    s.type(typed_date(24, 12, 2025))
    s.key("Return")
    s.screenshot("birthday-over-selected")
    s.quit()
    expect_date(record_named(s, "People", "Ann Archer"), "Birthday", 2025, 12, 24)
    expect_date(record_named(s, "People", "Bob Brown"), "Birthday", 2001, 11, 7)


def scenario_an_empty_number_takes_exactly_what_is_typed(s):
    s.launch()
    window = "^Shelf$"
    steps.new_database(s, "Books", "Shelf")
    add_record(s, window)
    s.type("Dune")
    s.key("Return")
    if steps.editor_text(s, "Pages") != "":
        raise ScenarioFailure(f"the empty Pages shows {steps.editor_text(s, 'Pages')!r}")
    s.click(s.reveal(lambda: steps.control(s, "Pages"), s.widget(name="fieldsView")))
    expect_focus_in_form(s, "Pages")
    s.type("412")
    wait_until(lambda: steps.editor_text(s, "Pages") == "412", None, "412 in Pages",
               check=s.check)
    s.key("Return")
    s.screenshot("pages")
    s.quit()
    dune = record_named(s, "Shelf", "Dune", key="Title")
    if not same_value(dune["Pages"], "412"):
        raise ScenarioFailure(f"Pages holds {dune['Pages']!r}, typed 412")
    for field in ("Volume", "Year", "Price"):
        if not untyped_number(dune[field]):
            raise ScenarioFailure(f"{field} holds {dune[field]!r}; nobody typed it")


CONTACTS = [
    {"Name": "Ann Archer", "Company": "Acme Tools", "Job Title": "Buyer", "Phone": "555-0100",
     "Mobile": "555-0101", "E-mail": "ann@example.org", "Web Site": "ann.example.org",
     "Street": "1 High Street", "City": "Leeds", "Postal Code": "LS1 4AB", "Region": "Yorkshire",
     "Country": "England", "Birthday": (1985, 3, 15)},
    {"Name": "Bob Brown", "Company": "Birch Mill", "Job Title": "Clerk", "Phone": "555-0200",
     "Mobile": "555-0201", "E-mail": "bob@example.org", "Web Site": "bob.example.org",
     "Street": "2 Mill Lane", "City": "York", "Postal Code": "YO1 7HH", "Region": "Yorkshire",
     "Country": "England", "Birthday": (1990, 12, 1)},
    # Tabbed through Birthday without typing one.
    {"Name": "Cy Cole", "Company": "Cole & Sons", "Job Title": "Owner", "Phone": "555-0300",
     "Mobile": "", "E-mail": "cy@example.org", "Web Site": "", "Street": "3 Quay",
     "City": "Hull", "Postal Code": "HU1 1AA", "Region": "", "Country": "England",
     "Birthday": None},
]

class Choice(str):
    """An item of a choice pop-up, chosen by typing the start of its name (a space would open
    the list); the file keeps its index."""

    def __new__(cls, name, index, keys=None):
        chosen = super().__new__(cls, name)
        chosen.index = index
        chosen.keys = keys or name
        return chosen


BOOKS = [
    {"Title": "Dune", "Author": "Frank Herbert", "Series": "Dune", "Volume": "1",
     "Genre": Choice("Science Fiction", 2, "Scien"), "Publisher": "Chilton", "Year": "1965",
     "ISBN": "978-0441013593", "Pages": "412", "Format": Choice("Paperback", 1),
     "Status": Choice("Lent Out", 3, "Le"), "Lent To": "Ann", "Lent On": (2025, 3, 15),
     "Rating": None, "Purchased": (2024, 1, 2), "Price": "9.5"},
    # Dates tabbed through without typing one: each gets the moment its picker showed.
    {"Title": "Emma", "Author": "Jane Austen", "Series": "", "Volume": "", "Genre": None,
     "Publisher": "John Murray", "Year": "1815", "ISBN": "", "Pages": "474",
     "Format": Choice("Hardcover", 0), "Status": None, "Lent To": "", "Lent On": None,
     "Rating": None, "Purchased": None, "Price": "12"},
    {"Title": "Ulysses", "Author": "James Joyce", "Series": "", "Volume": "",
     "Genre": Choice("Fiction", 0), "Publisher": "Shakespeare and Company", "Year": "1922",
     "ISBN": "", "Pages": "730", "Format": None, "Status": Choice("Wish List", 4, "Wi"),
     "Lent To": "Bob", "Lent On": (2023, 6, 16), "Rating": None, "Purchased": None, "Price": ""},
]


def same_value(stored, typed):
    """A stored value is what was typed; numbers are stored as reals ("412" as 412.0)."""
    if str(stored) == typed:
        return True
    try:
        return float(stored) == float(typed)
    except (TypeError, ValueError):
        return False


def as_typed(value):
    if isinstance(value, tuple):
        year, month, day = value
        return typed_date(day, month, year)
    return value


def enter_with_the_keyboard(s, window, entries):
    """Ctrl+N, then every field in Tab order, Return at the end."""
    count = steps.record_count(s, window)
    s.key("ctrl+n")
    wait_until(lambda: steps.record_count(s, window) == count + 1, None, "the new record",
               check=s.check)
    type_in_turn(s, [(field, as_typed(value)) for field, value in entries.items()])


def check_stored(s, database, key, wanted):
    stored = s.records(database)
    if len(stored) != len(wanted):
        raise ScenarioFailure(f"{len(stored)} records stored, {len(wanted)} typed: {stored}")
    kinds = {field: kind for field, (_, kind) in s.fields(database).items()}
    for entries in wanted:
        record = record_named(s, database, entries[key], key=key)
        for field, value in entries.items():
            if isinstance(value, tuple):
                expect_date(record, field, *value)
            elif isinstance(value, Choice):
                if not same_value(record[field], str(value.index)):
                    raise ScenarioFailure(f"{field} of {entries[key]!r} holds {record[field]!r}, "
                                          f"{value!r} (item {value.index}) chosen: {record}")
            elif value is None and kinds[field] == 8:
                if record[field] not in (None, "", -1, "-1"):
                    raise ScenarioFailure(f"{field} of {entries[key]!r} holds {record[field]!r}; "
                                          f"nobody chose one: {record}")
            elif value is None and kinds[field] in (4, 5, 6):
                # Tabbing into an empty date gives it the moment its picker shows.
                if empty(record[field]):
                    raise ScenarioFailure(f"{field} of {entries[key]!r} was tabbed into and "
                                          f"holds nothing: {record}")
            elif value in (None, ""):
                if not (untyped_number if kinds[field] == 3 else empty)(record[field]):
                    raise ScenarioFailure(f"{field} of {entries[key]!r} holds {record[field]!r}; "
                                          f"nobody typed it: {record}")
            elif not same_value(record[field], value):
                raise ScenarioFailure(f"{field} of {entries[key]!r} holds {record[field]!r}, "
                                      f"typed {value!r}: {record}")
        # Every other date of the record was never typed either.
        for field, kind in kinds.items():
            if field not in entries and kind in (4, 5, 6) and not empty(record.get(field)):
                raise ScenarioFailure(f"{field} of {entries[key]!r} holds {record[field]!r}; "
                                      f"nobody typed it")


def scenario_three_contacts_and_three_books_with_the_keyboard_alone(s):
    s.launch()
    steps.new_database(s, "Contacts", "People")
    for contact in CONTACTS:
        enter_with_the_keyboard(s, "^People$", contact)
    s.screenshot("contacts")
    s.key("ctrl+w")
    steps.new_database(s, "Books", "Shelf")
    for book in BOOKS:
        enter_with_the_keyboard(s, "^Shelf$", book)
    s.screenshot("books")
    s.quit()
    check_stored(s, "People", "Name", CONTACTS)
    check_stored(s, "Shelf", "Title", BOOKS)


def scenario_the_appearance_panel_fits_under_the_list(s):
    window = steps.database_with_records(s, "Team", [{"Name": n} for n in PEOPLE])
    s.click(s.cell("cardList", text="Ann Archer"))
    s.click(s.widget(cls="FontPanelButton", window=window, enabled=True))

    def panel_controls():
        return [w for w in s.widgets(window=window) if "appearanceSlot" in w["path"] and
                w["class"] in ("QComboBox", "QPushButton", "ColoredButton", "QCheckBox",
                               "QRadioButton", "QToolButton")]

    last = []

    def settled():
        # Open once it stops growing: the same places at two looks in a row.
        now = [(w["x"], w["y"], w["w"], w["h"], tuple(w["seen"])) for w in panel_controls()]
        same = len(now) >= 12 and now == last
        last[:] = now
        return same
    wait_until(settled, None, "the appearance panel open", check=s.check)
    s.screenshot("appearance-panel")
    bars = [w for w in s.widgets(cls="QScrollBar", window=window)
            if "appearanceSlot" in w["path"] and w["h"] < w["w"]]
    if bars:
        raise ScenarioFailure(f"a sideways scroll bar under the panel: {bars[0]}")
    list_place = s.widget(name="cardList", window=window)
    for w in panel_controls():
        x, y, width, height = w["seen"]
        if (width, height) != (w["w"], w["h"]):
            raise ScenarioFailure(f"{w['class']} {w.get('text')!r} is cut: {width}x{height} of "
                                  f"{w['w']}x{w['h']}")
        if x + width > list_place["x"] + list_place["w"] + 1:
            raise ScenarioFailure(f"{w['class']} {w.get('text')!r} reaches past the list")
    s.quit()


def small_png(path, rgb):
    import struct
    import zlib

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    rows = b"".join(b"\0" + bytes(rgb) * 16 for _ in range(16))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def focus_name(s):
    return (s.focus_widget() or {}).get("name")


def press_until_focus(s, key, name, most=4):
    """Presses the key until the widget of that object name has the focus, each press once the
    one before has moved the focus; fails after `most` presses."""
    for _ in range(most):
        if focus_name(s) == name:
            return
        before = (s.focus_widget() or {}).get("path")
        s.key(key)
        wait_until(lambda: (s.focus_widget() or {}).get("path") != before or None, None,
                   f"{key} to move the focus from {before}", check=s.check)
    if focus_name(s) != name:
        raise ScenarioFailure(f"{most} times {key} reached {steps.describe_focus(s)}, not {name}")


def chosen_group(s, window):
    shown = [b["text"] for b in s.widgets(name="groupButton", window=window) if b.get("checked")]
    return shown[0] if len(shown) == 1 else None


def scenario_every_field_and_group_with_the_keyboard_alone(s):
    """Choice pop-ups and a picture field take the focus with Tab and are set with keys; the
    groups bar is reached with Shift+Tab from the card list, its groups chosen with the arrow
    keys and renamed with F2."""
    import os

    cover = os.path.join(s.home, "cover.png")
    small_png(cover, (200, 40, 40))
    window = steps.database_with_records(s, "Shelf", [{"Title": "Dune"}, {"Title": "Emma"}],
                                         template="Books")
    # Two groups made with the mouse; from here on only keys.
    for name in ("Loans", "Gifts"):
        s.menu("Records", "Groups", "New Group…")
        box = s.alert("Create new group")
        s.wait_focus(name="alertTextField")
        s.type(name)
        s.key("Return")
        s.wait_gone(box)
        s.widget(name="groupButton", text=name, window=window)
    s.click(s.widget(name="groupButton", text="All", window=window))
    s.click(s.cell("cardList", text="Dune"))
    s.wait_focus(name="cardList")

    # Shift+Tab from the list reaches the bar (past its + and − buttons at most).
    press_until_focus(s, "shift+Tab", "groupsBar")
    s.key("Right")
    wait_until(lambda: chosen_group(s, window) == "Loans" or None, None, "Loans chosen",
               check=s.check)
    s.key("Right")
    wait_until(lambda: chosen_group(s, window) == "Gifts" or None, None, "Gifts chosen",
               check=s.check)
    s.key("F2")
    box = s.alert("Rename Group")
    s.wait_focus(name="alertTextField")
    s.key("ctrl+a")
    s.type("Presents")
    s.key("Return")
    s.wait_gone(box)
    s.widget(name="groupButton", text="Presents", window=window)
    s.wait_focus(name="groupsBar")
    s.key("Home")
    wait_until(lambda: chosen_group(s, window) == "All" or None, None, "All chosen again",
               check=s.check)

    # On to the list, the record shown, and into its form.
    press_until_focus(s, "Tab", "cardList")
    s.key("Tab")
    expect_focus_in_form(s, "Title")
    title = (s.focus_widget() or {}).get("text")
    # Every field in Tab order, two choices made with keys, on to the picture.
    type_in_turn(s, [("Title", None), ("Author", None), ("Series", None), ("Volume", None),
                     ("Genre", Choice("Mystery", 1, "My")), ("Publisher", None), ("Year", None),
                     ("ISBN", None), ("Pages", None), ("Format", Choice("E-book", 2, "E")),
                     ("Status", None), ("Lent To", None), ("Lent On", None), ("Rating", None),
                     ("Purchased", None), ("Price", None)], last="Tab")
    expect_focus_in_form(s, "Cover")
    s.key("space")
    dialog = s.wait_window(cls="QFileDialog", timeout=20)
    s.wait_focus(name="fileNameEdit")
    s.type(cover)
    s.key("Return")
    s.wait_gone(dialog)
    wait_until(lambda: record_named(s, "Shelf", title, key="Title").get("Cover")
               not in (None, "", 0, "0") or None, 60, "the cover stored", check=s.check)
    s.quit()

    dune = record_named(s, "Shelf", title, key="Title")
    for field, item in (("Genre", 1), ("Format", 2)):
        if not same_value(dune[field], str(item)):
            raise ScenarioFailure(f"{field} holds {dune[field]!r}, item {item} chosen: {dune}")
    names = [n for (n,) in s.sql("Shelf", "SELECT name FROM groups ORDER BY id")]
    if names != ["Loans", "Presents"]:
        raise ScenarioFailure(f"groups stored: {names}")


# Locale → how a person writes 24 December 2025 there (the day differs per locale, so that each
# run's value is told from the others').
ERASED_DATES = {"de_DE": "{d}.12.2025", "en_US": "12/{d}/2025", "en_GB": "{d}/12/2025",
                "fr_FR": "{d}/12/2025"}


def _erase_and_type(s, typed):
    """End, BackSpace 25 times and the new date in the focused picker, then Return."""
    s.key("End", *["BackSpace"] * 25)
    s.type(typed)
    wait_until(lambda: (s.focus_widget() or {}).get("text") == typed, None,
               lambda: f"{typed!r} in the picker (it shows {steps.describe_focus(s)})",
               check=s.check)
    s.key("Return")


def scenario_a_date_erased_with_backspace_and_typed_anew_is_stored(s):
    """In four locales: the date clicked, End, BackSpace 25 times, a new date typed, Return, in
    the card form and in the table's cell."""
    import datetime

    july = "1594296000"  # 9 Jul 2020 12:00 UTC
    window = steps.database_with_records(
        s, "Log", [{"Workout": "Form", "Date": july}, {"Workout": "Table", "Date": july}],
        template="Exercise Log")
    s.quit()
    for day, locale in enumerate(ERASED_DATES, start=20):
        typed = ERASED_DATES[locale].format(d=day)
        s.env["LC_ALL"] = s.env["LANG"] = f"{locale}.UTF-8"
        s.launch()
        steps.open_window(s, "Log")
        # The card form.
        s.click_widget(name="cardView", window=window)
        s.click(s.cell("cardList", text="Form"))
        wait_until(lambda: steps.editor_text(s, "Workout", window) == "Form", None, "Form shown",
                   check=s.check)
        s.click(s.reveal(lambda: date_place(s, "Date", window), s.widget(name="fieldsView")))
        s.wait_focus(cls="DatePickerNotifyResponder")
        _erase_and_type(s, typed)
        s.screenshot(f"form-{locale}")
        # The table's cell.
        s.click_widget(name="tableView", window=window)
        row = s.cell("recordTable", text="Table")["row"]
        cell = wait_until(lambda: next((c for c in s.items("recordTable")["cells"]
                                        if c["row"] == row and re.search(r"\d{4}", c["text"])),
                                       None), None,
                          "the date's cell", check=s.check)
        s.click(cell, offset=(20, cell["h"] // 2))
        picker = s.wait_focus(cls="DatePickerNotifyResponder", path="recordTable")
        _erase_and_type(s, typed)
        s.wait_gone(picker)
        s.screenshot(f"erased-{locale}")
        s.quit()
        for name in ("Form", "Table"):
            stored = record_named(s, "Log", name, key="Workout")["Date"]
            if local_date(stored) != datetime.date(2025, 12, day):
                raise ScenarioFailure(f"{locale}: the {name} date holds {stored!r} "
                                      f"({local_date(stored)}), typed {typed}")


def _focus_area(s):
    f = s.focus_widget() or {}
    path = f.get("path") or ""
    for part, area in (("useToolbar", "toolbar"), ("groupsBarSlot", "groups bar"),
                       ("cardList", "record list"), ("recordTable", "table"),
                       ("fieldsView", "form")):
        if part in path:
            return area
    if f.get("name") in ("addRecord", "deleteRecord", "sortField", "sortOrder", "cardView",
                         "tableView"):
        return "bottom bar"
    return f"{f.get('class')} {path}"


def _wait_area_changes(s, before):
    return wait_until(lambda: (a := _focus_area(s)) != before and a, None,
                      f"the focus out of the {before}", check=s.check)


def scenario_ctrl_tab_reaches_every_part_of_the_window_and_tab_stays_in_its_part(s):
    """From the card form, Ctrl+Tab goes round the toolbar, the groups bar, the record list, the
    form and the bottom bar, and Ctrl+Shift+Tab goes back; the table is left the same way; after
    Define Fields and Done the record list has the focus; Tab reaches a toolbar button of the
    preferences and Space shows its pane; Tab reaches the library's Name sort button."""
    window = steps.database_with_records(s, "People", [{"Name": n} for n in PEOPLE])
    s.click(s.cell("cardList", text="Bob Brown"))
    s.click(steps.control(s, "Name", window))
    steps.wait_field_focus(s, "Name")
    seen = ["form"]
    for _ in range(8):
        s.key("ctrl+Tab")
        area = _wait_area_changes(s, seen[-1])
        if area == "form":
            break
        seen.append(area)
    for wanted in ("toolbar", "groups bar", "record list", "bottom bar"):
        if wanted not in seen:
            raise ScenarioFailure(f"Ctrl+Tab from the form went round {seen}, never to the {wanted}")
    s.key("ctrl+shift+Tab")
    back = _wait_area_changes(s, "form")
    if back != seen[-1]:
        raise ScenarioFailure(f"Ctrl+Shift+Tab from the form went to the {back}, not the {seen[-1]}")
    # Tab in the form stays in the form's loop.
    s.click(steps.control(s, "Name", window))
    steps.wait_field_focus(s, "Name")
    s.key("shift+Tab")
    wait_until(lambda: steps.focused_field(s) not in (None, "Name"), None,
               "the focus on the field before Name", check=s.check)
    if _focus_area(s) != "form":
        raise ScenarioFailure(f"Shift+Tab left the form for the {_focus_area(s)}")
    # The table: a cell, then Ctrl+Tab out of it.
    s.click_widget(name="tableView", window=window)
    s.click(s.cell("recordTable", text="Ann Archer"))
    wait_until(lambda: _focus_area(s) == "table", None, "the focus in the table", check=s.check)
    s.key("ctrl+Tab")
    _wait_area_changes(s, "table")
    s.click_widget(name="cardView", window=window)
    # Define Fields and back: the record list has the focus.
    s.click_widget(name="define", window=window)
    s.widget(name="done", window=window)
    s.click_widget(name="done", window=window)
    wait_until(lambda: _focus_area(s) == "record list", None,
               lambda: f"the focus on the record list after Done (it is on {_focus_area(s)})",
               check=s.check)
    # The preferences: Tab reaches the pane buttons, Space shows a pane.
    s.menu("File", "Preferences…")
    prefs = s.wait_window(name="PreferencesWindow")
    s.activate("^" + re.escape(prefs["window"]) + "$")
    for _ in range(30):
        if (s.focus_widget() or {}).get("text") == "Update":
            break
        s.key("Tab")
    else:
        raise ScenarioFailure("Tab never reached the Update pane's button")
    s.key("space")
    s.widget(name="updateView")
    s.key("Escape")
    s.wait_gone(prefs)
    # The library: Tab reaches Name.
    s.click_widget(name="databases", window=window)
    steps.library_window(s)
    met = []
    for _ in range(30):
        met.append(steps.describe_focus(s))
        if (s.focus_widget() or {}).get("name") == "sortByName":
            break
        s.key("Tab")
    else:
        raise ScenarioFailure(f"Tab never reached the library's Name sort button: {met}")
    s.key("space")
    wait_until(lambda: s.widget(name="sortByName").get("checked", True), None, "Name on",
               check=s.check)
    s.quit()
