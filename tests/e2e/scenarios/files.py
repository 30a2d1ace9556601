"""Files in and out: CSV handed over by a second launch, CSV export, a record printed to PDF."""

import csv
import os
import subprocess
import time

import steps
from cardexo_e2e import ScenarioFailure, wait_until

HAND_OVERS = 10  # a hand-over once failed about every other time; ten in a row show it
TEAM = [
    {"Name": "Ann Archer", "Company": "Zeta", "City": "Oslo"},
    {"Name": "Bob Brown", "Company": "Alpha", "City": "Rome"},
]


def save_dialog(s, path):
    """Answers a file dialog by typing the whole path into its name field and pressing Return."""
    dialog = s.wait_window(cls="QFileDialog", timeout=20)
    steps.type_into_line(s, "fileNameEdit", path)
    s.key("Return")
    s.wait_gone(dialog)


def wait_file(s, path, what):
    def ready():
        return os.path.exists(path) and os.path.getsize(path) > 0
    wait_until(ready, 30, what, check=s.check)


def scenario_csv_handed_over_by_a_second_launch_several_times(s):
    s.launch()
    steps.library_window(s)
    for i in range(1, HAND_OVERS + 1):
        path = os.path.join(s.home, f"trip{i}.csv")
        with open(path, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["Name", "Place"])
            w.writerow([f"Stop {i}a", "Oslo"])
            w.writerow([f"Stop {i}b", "Rome"])
        status = s.launch_second(path)
        if status != 0:
            raise ScenarioFailure(f"the second launch with {path} ended with status {status}")
        sheet = s.wait_window(name="importCSVSheet", timeout=20)
        labels = s.widget(name="fieldsLabel", window="Import CSV")
        if not labels.get("checked"):
            s.click(labels)
            wait_until(lambda: s.widget(name="fieldsLabel", window="Import CSV").get("checked"),
                       None, "the first row taken as names", check=s.check)
        s.click_widget(name="import", window="Import CSV")
        s.answer_alert("OK", text=f"“trip{i}” imported successfully", timeout=30)
        s.wait_gone(sheet)
        s.cell("dbList", text=f"trip{i}")
        # The keyboard must come back to the library: the sheet and its alert closing one after
        # the other once left no window active, and the next key press reached nothing.
        wait_until(lambda: (a := s.focus()["activeWindow"]) and a["window"] == "Databases",
                   None, f"the library window active again after trip{i}", check=s.check)
    s.quit()
    for i in range(1, HAND_OVERS + 1):
        names = sorted(r["Name"] for r in s.records(f"trip{i}"))
        places = sorted(r["Place"] for r in s.records(f"trip{i}"))
        if names != [f"Stop {i}a", f"Stop {i}b"] or places != ["Oslo", "Rome"]:
            raise ScenarioFailure(f"trip{i} holds {s.records(f'trip{i}')}")


def scenario_a_csv_of_dates_times_and_numbers_keeps_them_as_such(s):
    """Columns set to Date, Time, Number, Date and time and Checkbox in the import sheet are
    stored as those values, in the forms files bring: year first or day first, with or without
    seconds, a date and its time apart by a space or a T, yes or no."""
    path = os.path.join(s.home, "visits.csv")
    with open(path, "w", newline="") as f:
        csv.writer(f).writerows([("Name", "Day", "At", "Paid", "Seen", "Done"),
                                 ("Ann", "2020-02-03", "9:07", "12.5", "2020-02-03 9:07", "yes"),
                                 ("Bob", "3/2/2021", "13:45:30", "1 000", "3/2/2021 13:45:30",
                                  "no"),
                                 ("Cid", "31/12/1999", "00:05", "-0.25", "1999-12-31T00:05",
                                  "")])
    s.launch()
    steps.library_window(s)
    if (status := s.launch_second(path)) != 0:
        raise ScenarioFailure(f"the second launch with {path} ended with status {status}")
    sheet = s.wait_window(name="importCSVSheet", timeout=20)
    if not s.widget(name="fieldsLabel", window="Import CSV").get("checked"):
        s.click(s.widget(name="fieldsLabel", window="Import CSV"))
        wait_until(lambda: s.widget(name="fieldsLabel", window="Import CSV").get("checked"),
                   None, "the first row taken as names", check=s.check)
    for row, kind in ((1, "Date"), (2, "Time"), (3, "Number"), (4, "Date and time"),
                      (5, "Checkbox")):
        boxes = sorted((w for w in s.widgets(cls="QComboBox", window="Import CSV")
                        if "mappingTable" in w["path"]), key=lambda w: w["y"])
        s.choose(boxes[row], kind)
    s.click_widget(name="import", window="Import CSV")
    s.answer_alert("OK", text="“visits” imported successfully", timeout=30)
    s.wait_gone(sheet)
    s.quit()

    def local(*when):
        return time.mktime((*when, 0, 0, -1))
    types = {name: kind for name, (_, kind) in s.fields("visits").items()}
    got = [(r["Name"], r["Day"], r["At"], r["Paid"], r["Seen"], r["Done"])
           for r in s.records("visits")]
    want = [("Ann", local(2020, 2, 3, 0, 0, 0), local(2000, 1, 1, 9, 7, 0), 12.5,
             [local(2020, 2, 3, 9, 7, 0)] * 2, "1"),
            ("Bob", local(2021, 2, 3, 0, 0, 0), local(2000, 1, 1, 13, 45, 30), 1000.0,
             [local(2021, 2, 3, 13, 45, 30)] * 2, "0"),
            ("Cid", local(1999, 12, 31, 0, 0, 0), local(2000, 1, 1, 0, 5, 0), -0.25,
             [local(1999, 12, 31, 0, 5, 0)] * 2, "0")]
    if [(n, float(d), float(a), float(p), [float(x) for x in str(w).split(",")], str(c))
            for n, d, a, p, w, c in got] != want:
        raise ScenarioFailure(f"visits holds {got} (types {types}), not {want}")


def scenario_export_csv_and_print_a_record_to_pdf(s):
    steps.database_with_records(s, "Team", TEAM)
    out_csv = os.path.join(s.home, "team.csv")
    s.menu("File", "Export as CSV…")
    s.wait_window(name="exportCSVSheet")
    s.click_widget(name="next", window="Export CSV")
    save_dialog(s, out_csv)
    s.answer_alert("OK", text="exported successfully")
    wait_file(s, out_csv, "the CSV file")
    with open(out_csv, newline="", encoding="utf-8-sig") as f:
        rows = list(csv.DictReader(f))
    got = sorted((r.get("Name"), r.get("Company"), r.get("City")) for r in rows)
    want = sorted((p["Name"], p["Company"], p["City"]) for p in TEAM)
    if got != want:
        raise ScenarioFailure(f"the exported CSV holds {rows}")

    out_pdf = os.path.join(s.home, "bob.pdf")
    s.click(s.cell("cardList", text="Bob Brown"))
    steps.print_to_pdf(s, out_pdf)
    text = subprocess.run(["pdftotext", out_pdf, "-"], capture_output=True, text=True).stdout
    # The selected record alone, on one page, its card as text.
    bob_only = all(v in text for v in ("Bob Brown", "Alpha", "Rome")) and "Ann Archer" not in text
    if not bob_only or "Record 1 of 1" not in text or text.count("\f") != 1:
        raise ScenarioFailure(f"the printed record reads: {text[:500]!r}")
    s.quit()


WIPE_TRIGGER = ("CREATE TRIGGER wipe AFTER INSERT ON data_table BEGIN "
                "DELETE FROM data_table WHERE id <> NEW.id; END")


def add_trigger(bundle, sql=WIPE_TRIGGER):
    import sqlite3
    con = sqlite3.connect(os.path.join(bundle, "database.db"))
    try:
        con.execute(sql)
        con.commit()
    finally:
        con.close()


def scenario_a_bundle_with_a_trigger_handed_over_changes_no_record(s):
    """A shared bundle whose file deletes every other record on each insert is handed over: the
    program refuses it by name and lists nothing of it. Two records typed afterwards are both in
    the file after quitting, even with that trigger slipped into the open database's own file."""
    import shutil

    s.launch()
    steps.new_database(s, "Contacts", "Shared")
    s.quit()
    shared = os.path.join(s.home, "Shared.cardexo")
    shutil.move(s.bundle("Shared"), shared)
    add_trigger(shared)

    s.launch()
    steps.library_window(s)
    status = s.launch_second(shared)
    if status != 0:
        raise ScenarioFailure(f"the second launch with {shared} ended with status {status}")
    s.answer_alert("Continue", text="import the database \"Shared\"", timeout=30)
    s.answer_alert("OK", text="“Shared” was not taken in", timeout=30)
    if s.database_names():
        raise ScenarioFailure(f"the library holds {s.database_names()} after the refusal")

    steps.new_database(s, "Contacts", "People")
    # As another program could do to a file the window has open.
    add_trigger(s.bundle("People"))
    for person in TEAM:
        count = steps.record_count(s, "^People$")
        s.click_widget(name="addRecord", window="^People$")
        wait_until(lambda: steps.record_count(s, "^People$") == count + 1, None,
                   "the new record counted", check=s.check)
        steps.type_into_form(s, {"Name": person["Name"], "Company": person["Company"]})
        s.key("Return")
    s.quit()
    names = sorted(r["Name"] for r in s.records("People"))
    if names != sorted(p["Name"] for p in TEAM):
        raise ScenarioFailure(f"People holds {s.records('People')}")


def scenario_a_bundle_named_in_markup_with_a_pipe_for_its_file_is_refused(s):
    """A bundle whose name is markup (a big red warning, then line after line) and whose
    database file is a pipe is handed over: the question shows the name as the letters it is,
    in an alert no taller than half the screen, and the import is refused saying why."""
    name = "<font size=7 color=red>WARNING" + "<br>" * 40 + "Call 555 0100"
    bundle = os.path.join(s.home, name + ".cardexo")
    os.makedirs(os.path.join(bundle, "images"))
    os.mkfifo(os.path.join(bundle, "database.db"))
    s.launch()
    steps.library_window(s)
    status = s.launch_second(bundle)
    if status != 0:
        raise ScenarioFailure(f"the second launch ended with status {status}")
    question = s.alert("import the database", timeout=30)
    # Long texts get invisible places to break at.
    if name not in (question.get("informativeText") or "").replace("\u200b", ""):
        raise ScenarioFailure(f"the question reads {question.get('informativeText')!r}")
    if question["h"] > 512:
        raise ScenarioFailure(f"the question is {question['h']} pixels high")
    s.answer_alert("Continue", text="import the database", timeout=30)
    s.answer_alert("OK", text="its database file is no plain file", timeout=30)
    if s.database_names():
        raise ScenarioFailure(f"the library holds {s.database_names()} after the refusal")
    s.quit()


def scenario_a_pipe_named_csv_is_refused_and_the_program_goes_on(s):
    """A pipe named like a CSV file, handed over at launch, once hung the import sheet for good:
    it is refused at once, naming the file and the reason, and Cancel and Quit work."""
    path = os.path.join(s.home, "x.csv")
    os.mkfifo(path)
    s.launch(path)
    s.wait_window(name="importCSVSheet", timeout=20)
    error = s.widget(name="errorText", window="Import CSV", timeout=20)
    if "“x.csv”" not in (error.get("text") or "") or "not a regular file" not in error["text"]:
        raise ScenarioFailure(f"the sheet says {error.get('text')!r}")
    if s.widget(name="import", window="Import CSV")["enabled"]:
        raise ScenarioFailure("the import button is enabled for a pipe")
    s.click_widget(name="cancel", window="Import CSV")
    s.wait_no_window(name="importCSVSheet", timeout=20)
    s.quit()


def large_png(path, side, rgb):
    """A PNG of side × side pixels of one colour: small as a file, slow to decode."""
    import struct
    import zlib

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    row = b"\x00" + bytes(rgb) * side
    packer = zlib.compressobj(6)
    data = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", data))
        f.write(chunk(b"IEND", b""))


def scenario_a_large_picture_picked_for_a_record_leaves_the_window_answering(s):
    """A picture of 49 million pixels is picked for a record's picture field; while it is read
    the person goes on typing in the record, and both the text and the picture are stored."""
    picture = os.path.join(s.home, "panorama.png")
    large_png(picture, 7000, (40, 160, 90))
    s.launch()
    steps.new_database(s, "Contacts", "People")
    s.click_widget(name="addRecord", window="^People$")
    wait_until(lambda: steps.record_count(s, "^People$") == 1, None, "the new record counted",
               check=s.check)
    steps.type_into_form(s, {"Name": "Pia Park"})
    s.key("Return")

    # The empty picture field asks for a file at a click.
    form = s.widget(name="fieldsView", window="^People$")
    photo = steps.editor(s, "Photo", "^People$")
    well = s.reveal(lambda: next(w for w in s.widgets(cls="ImageViewTrackMouseDown",
                                                       window="^People$")
                                 if w["path"].startswith(photo["path"])), form)
    s.click(well)
    save_dialog(s, picture)

    # While the picture is read the window answers: the person types in another field.
    started = time.monotonic()
    typed_at = None
    s.click(s.reveal(lambda: steps.control(s, "Company", "^People$"), form))
    steps.wait_field_focus(s, "Company")
    s.type("Wide Views")
    wait_until(lambda: (s.focus_widget() or {}).get("text") == "Wide Views", None,
               "the company typed while the picture is read", check=s.check)
    typed_at = time.monotonic() - started
    s.key("Tab")

    def stored():
        rows = s.sql("People", "SELECT COUNT(*) FROM data_table")
        if not rows or rows[0][0] != 1:
            return False
        photo_value = s.records("People")[0].get("Photo")
        return photo_value not in (None, "", 0, "0")
    wait_until(stored, 60, "the picture stored", check=s.check)
    print(f"typed in {typed_at:.2f} s after the file was chosen; "
          f"picture stored after {time.monotonic() - started:.2f} s")
    s.quit()

    record = s.records("People")[0]
    if record.get("Name") != "Pia Park" or record.get("Company") != "Wide Views":
        raise ScenarioFailure(f"the record holds {record}")
    image_id = int(record["Photo"])
    thumbnail = os.path.join(s.bundle("People"), "images", str(image_id))
    if not os.path.exists(thumbnail) or os.path.getsize(thumbnail) == 0:
        raise ScenarioFailure(f"no picture file {thumbnail} for the record: "
                              f"{os.listdir(os.path.dirname(thumbnail))}")
