"""Daily use of a database window: several records dragged onto a group, keys that reach the
right menu and window, links that open only the web and mail, dates with whole years."""

import plistlib
import re

import steps
from cardexo_e2e import ScenarioFailure, wait_until

TEAM = ["Ann Archer", "Bob Brown", "Cy Cole", "Di Dale", "Ed Eve"]


def listed(s, view="cardList"):
    return sorted(c["text"] for c in s.items(view)["cells"] if c["column"] == 0)


def selected(s, view="cardList"):
    return sorted(c["text"] for c in s.items(view)["cells"]
                  if c["column"] == 0 and c["selected"])


def wait_selected(s, names, view="cardList"):
    return wait_until(lambda: selected(s, view) == sorted(names), None,
                      lambda: f"{sorted(names)} selected in {view} (it shows {selected(s, view)})",
                      check=s.check)


def members(s, database, group):
    ids = {r["id"]: r["Name"] for r in s.records(database)}
    for name, blob in s.sql(database, "SELECT name, array FROM groups"):
        if name == group:
            return sorted(ids.get(m["i"]) for m in plistlib.loads(blob))
    raise ScenarioFailure(f"no group {group!r}")


def new_group(s, name):
    s.menu("Records", "Groups", "New Group…")
    box = s.alert("Create new group")
    steps.type_into_line(s, "alertTextField", name)
    s.key("Return")
    s.wait_gone(box)


def group_button(s, title, window):
    return s.widget(name="groupButton", text=title, window=window)


def scenario_several_selected_records_dragged_onto_a_plain_group(s):
    window = steps.database_with_records(s, "Team", [{"Name": n} for n in TEAM])
    new_group(s, "Friends")
    new_group(s, "Work")
    s.click(group_button(s, "All", window))
    wait_until(lambda: listed(s) == TEAM, None, "everyone listed", check=s.check)
    # Three records picked with the keyboard, dragged by the middle one.
    def pick_three():
        s.click(s.cell("cardList", text="Ann Archer"))
        s.key("shift+Down", "shift+Down")
        wait_selected(s, TEAM[:3])

    pick_three()
    s.drag(s.cell("cardList", text="Bob Brown"), group_button(s, "Friends", window),
           press_once=True, reselect=pick_three)
    wait_until(lambda: members(s, "Team", "Friends") == TEAM[:3], None,
               "the three in Friends", check=s.check)
    wait_selected(s, TEAM[:3])
    s.screenshot("card-list-after-drop")
    # In the table, two rows dragged from a text cell of one of them.
    s.click(s.cell("cardList", text="Di Dale"))
    s.key("shift+Down")
    wait_selected(s, TEAM[3:])
    s.click_widget(name="tableView", window=window)
    wait_selected(s, TEAM[3:], "recordTable")
    # One line of text per row: nobody has a photo.
    tallest = max(c["h"] for c in s.items("recordTable")["cells"])
    if tallest > 40:
        raise ScenarioFailure(f"rows {tallest} pixels tall for one-line values")
    def pick_two_rows():
        s.click(s.cell("recordTable", text="Di Dale"))
        s.key("shift+Down")
        wait_selected(s, TEAM[3:], "recordTable")

    s.drag(s.cell("recordTable", text="Di Dale"), group_button(s, "Work", window),
           press_once=True, reselect=pick_two_rows)
    wait_until(lambda: members(s, "Team", "Work") == TEAM[3:], None, "the two in Work",
               check=s.check)
    wait_selected(s, TEAM[3:], "recordTable")
    focus = s.focus_widget() or {}
    if focus.get("class") == "QLineEdit" and "recordTable" in focus.get("path", ""):
        raise ScenarioFailure(f"the drag started an edit: {steps.describe_focus(s)}")
    s.screenshot("table-after-drop")
    s.quit()
    if members(s, "Team", "Friends") != TEAM[:3] or members(s, "Team", "Work") != TEAM[3:]:
        raise ScenarioFailure(f"groups stored: Friends {members(s, 'Team', 'Friends')}, "
                              f"Work {members(s, 'Team', 'Work')}")


def open_menu_titles(s):
    return {a["in"] for a in s.actions() if a["in"] != "menubar"}


def scenario_menu_keys_the_library_after_the_last_window_and_the_preferences(s):
    s.launch()
    steps.new_database(s, "Contacts", "Apples")
    s.key("ctrl+w")
    steps.new_database(s, "Contacts", "Zebra")
    # Alt+R opens the Records menu alone.
    s.key("alt+r")
    wait_until(lambda: "Records" in open_menu_titles(s), None, "the Records menu open",
               check=s.check)
    if open_menu_titles(s) != {"Records"}:
        raise ScenarioFailure(f"Alt+R opened {sorted(open_menu_titles(s))}")
    s.key("Escape")
    wait_until(lambda: not open_menu_titles(s), None, "the menu closed", check=s.check)
    # Ctrl+W closes the last database window: the library's tiles take the typing.
    s.key("ctrl+w")
    steps.library_window(s)
    wait_until(lambda: not any(re.search("^Zebra$", w["window"] or "") for w in s.windows()),
               None, "Zebra's window gone", check=s.check)
    wait_until(lambda: "dbList" in (s.focus_widget() or {}).get("path", ""), None,
               lambda: f"the focus on the tiles (it is on {steps.describe_focus(s)})",
               check=s.check)
    s.type("ap")
    wait_until(lambda: [c["text"] for c in s.items("dbList")["cells"] if c["selected"]]
               == ["Apples"], None, "Apples selected by typing", check=s.check)
    s.screenshot("library-after-ctrl-w")
    # The preferences close with Escape and with Ctrl+W.
    for keys in ("Escape", "ctrl+w"):
        s.menu("File", "Preferences…")
        prefs = s.wait_window(name="PreferencesWindow")
        s.activate("^" + re.escape(prefs["window"]) + "$")
        s.key(keys)
        s.wait_gone(prefs)
    s.quit()


RECIPE = {"Recipe": "Crêpes", "Web Page": "file:///usr/bin/xterm"}


def scenario_a_link_to_a_file_is_not_opened(s):
    window = steps.database_with_records(s, "Cookbook", [RECIPE], template="Recipes")
    s.click(s.cell("cardList", text="Crêpes"))
    def link_button():
        editor = steps.editor(s, "Web Page", window)
        for b in s.widgets(cls="QToolButton", window=window):
            if b["enabled"] and editor["x"] <= b["x"] < editor["x"] + editor["w"] and \
                    editor["y"] <= b["y"] < editor["y"] + editor["h"]:
                return b
        return None
    # Into the field first: the form scrolls it into sight.
    s.click(s.reveal(lambda: steps.control(s, "Web Page", window), s.widget(name="fieldsView")))
    steps.wait_field_focus(s, "Web Page")
    s.click(wait_until(lambda: (b := link_button()) and b.in_view and b, None,
                       "the link's button in sight", check=s.check))
    s.alert("Only web and mail links open")
    s.screenshot("link-refused")
    s.answer_alert("OK", text="Only web and mail links open")
    s.quit()
    stored = s.records("Cookbook")[0]
    if stored["Web Page"] != RECIPE["Web Page"]:
        raise ScenarioFailure(f"the link became {stored['Web Page']!r}")


def scenario_dates_show_whole_years_and_a_typed_time_has_no_old_seconds(s):
    # 14 Nov 2023 22:13:20 UTC: the seconds are not shown anywhere.
    s.env["LC_ALL"] = s.env["LANG"] = "en_US.UTF-8"
    window = steps.database_with_records(s, "Diary", [{"Event": "Gala",
                                                       "Starts": "1700000000,1700000000"}],
                                         template="Events")
    s.click(s.cell("cardList", text="Gala"))
    starts = steps.editor(s, "Starts", window)

    def shown_start():
        for w in s.widgets(cls="MouseDownTextField", window=window):
            if starts["x"] <= w["x"] < starts["x"] + starts["w"] and \
                    starts["y"] <= w["y"] < starts["y"] + starts["h"]:
                return w.get("text")
        return None
    wait_until(lambda: shown_start(), None, "the start shown", check=s.check)
    if "2023" not in shown_start():
        raise ScenarioFailure(f"the card form shows the start as {shown_start()!r}")
    s.click_widget(name="tableView", window=window)
    cell = wait_until(lambda: next((c for c in s.items("recordTable")["cells"]
                                    if "11/14/" in c["text"]), None), None, "the start's cell",
                      check=s.check)
    if "11/14/2023" not in cell["text"]:
        raise ScenarioFailure(f"the table shows the start as {cell['text']!r}")
    created = [c["text"] for c in s.items("recordTable")["cells"]
               if re.search(r"\d+/\d+/\d+", c["text"])]
    if any(not re.search(r"/\d{4}\b", t) for t in created):
        raise ScenarioFailure(f"dates with two-digit years in the table: {created}")
    s.screenshot("table-dates")
    # A new date and time typed into the cell.
    s.click(cell, offset=(20, cell["h"] // 2))
    picker = s.wait_focus(cls="DatePickerNotifyResponder", path="recordTable")
    s.key("ctrl+a")
    s.type("11/25/2023 9:30 AM")
    wait_until(lambda: "11/25/2023 9:30" in ((s.focus_widget() or {}).get("text") or ""), None,
               "the date typed", check=s.check)
    s.key("Return")
    s.wait_gone(picker)
    s.quit()
    stored = s.records("Diary")[0]["Starts"]
    first = float(str(stored).split(",")[0])
    if first != 1700904600:  # 25 Nov 2023 09:30:00 UTC
        raise ScenarioFailure(f"Starts holds {stored!r}, typed 11/25/2023 9:30 AM")


def png(width, height, rgb):
    """A plain PNG picture of one colour."""
    import struct
    import zlib

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def give_photo(s, database, name, image_id):
    """Puts a picture file into the bundle and names it in the record `name` (program closed)."""
    import os
    import sqlite3

    with open(os.path.join(s.bundle(database), "images", str(image_id)), "wb") as f:
        f.write(png(64, 48, (40, 90, 200)))
    fields = s.fields(database)
    con = sqlite3.connect(os.path.join(s.bundle(database), "database.db"))
    try:
        con.execute(f"UPDATE data_table SET `{fields['Photo'][0]}` = ? "
                    f"WHERE `{fields['Name'][0]}` = ?", (image_id, name))
        con.commit()
    finally:
        con.close()


LONG_COMPANY = "Archer Engineering and Consulting of the Northern Coast"


def pdf_words(path, page):
    """Each word of a page of a PDF with its height in points, as pdftotext -bbox reads them."""
    import subprocess

    html = subprocess.run(["pdftotext", "-bbox", "-f", str(page), "-l", str(page), path, "-"],
                          capture_output=True, text=True).stdout
    pattern = r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>'
    return [(m[4], float(m[3]) - float(m[1])) for m in re.findall(pattern, html)]


def scenario_the_table_has_one_line_rows_cut_texts_as_tooltips_and_prints_wide_readable(s):
    """The Contacts table (sixteen columns): only the record with a photo has a tall row; a
    company cut in its cell shows whole as a tooltip; printed to a PDF file through the print
    command, the table is spread over pages at a readable size, the names on every page."""
    import os
    import shutil
    import subprocess

    rows = [{"Name": n, "Company": "Firm " + n.split()[1], "Job Title": "Engineer",
             "City": "Oslo", "Postal Code": "0150", "Country": "Norway", "Street": "Storgata 1",
             "Region": "Viken", "Phone": "+47 22 00 00 00", "E-mail": "x@example.org"}
            for n in TEAM]
    rows[0]["Company"] = LONG_COMPANY
    s.launch()
    steps.new_database(s, "Contacts", "Team")
    s.quit()
    steps.seed_records(s, "Team", rows)
    give_photo(s, "Team", "Cy Cole", 777)
    s.launch()
    window = "^Team$"
    steps.open_window(s, "Team")
    s.click_widget(name="tableView", window=window)
    s.cell("recordTable", text="Cy Cole")

    def heights():
        cells = s.items("recordTable")["cells"]
        names = {c["row"]: c["text"] for c in cells if c["column"] == 0}
        return {names[c["row"]]: c["h"] for c in cells if c["column"] == 0}
    wait_until(lambda: heights().get("Cy Cole", 0) >= 60, None,
               lambda: f"Cy Cole's row tall for the photo (rows {heights()})", check=s.check)
    tall = {n: h for n, h in heights().items() if n != "Cy Cole" and h > 40}
    if tall:
        raise ScenarioFailure(f"rows without a picture are tall: {tall}")
    s.screenshot("table-one-line-rows")

    company = s.cell("recordTable", text=LONG_COMPANY)
    s.move(*company.centre)

    def tip():
        for w in s.widgets(cls="QTipLabel", hidden=False):
            return w.get("text")
        return None
    wait_until(lambda: tip() == LONG_COMPANY, None,
               lambda: f"the whole company as a tooltip (tooltip {tip()!r})", check=s.check)

    out_pdf = os.path.join(s.home, "team-table.pdf")
    s.click(s.cell("recordTable", text="Ann Archer"))
    steps.print_to_pdf(s, out_pdf)
    shutil.copy(out_pdf, os.path.join(s.outdir, "team-table.pdf"))  # kept to look at
    info = subprocess.run(["pdfinfo", out_pdf], capture_output=True, text=True).stdout
    pages = int(re.search(r"Pages:\s+(\d+)", info)[1])
    if pages < 2:
        raise ScenarioFailure(f"the sixteen columns were squeezed onto {pages} page")
    text = subprocess.run(["pdftotext", "-layout", out_pdf, "-"], capture_output=True,
                          text=True).stdout
    for header in ("Company", "Job Title", "Postal Code", "Country", "E-mail"):
        if header not in text:
            raise ScenarioFailure(f"the header {header!r} does not read whole: {text[:800]!r}")
    for page in range(1, pages + 1):
        words = pdf_words(out_pdf, page)
        names = [w for w, _ in words]
        if "Archer" not in names or "Eve" not in names:
            raise ScenarioFailure(f"page {page} does not name the records: {names[:40]}")
        small = [(w, h) for w, h in words if h < 6]
        if small:
            raise ScenarioFailure(f"page {page} has text under 6 points: {small[:10]}")
    s.quit()
