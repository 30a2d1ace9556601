"""A window is on screen after every close, and a second launch always shows one."""

import steps
from cardexo_e2e import ScenarioFailure, wait_until


def scenario_closing_the_last_database_window_brings_the_library_back(s):
    s.launch()
    steps.new_database(s, "Contacts", "People")
    # Opening a database hides the library: the database window is all there is.
    s.wait_no_window(title="^Databases$", timeout=20)
    s.close_window("^People$")
    steps.library_window(s)
    s.screenshot("library-after-close")
    status = s.launch_second()
    if status != 0:
        raise ScenarioFailure(f"the second launch ended with status {status}")
    s.wait_window(title="^Databases$", active=True, timeout=20)
    s.quit()


def scenario_a_launch_meeting_another_accounts_socket_opens_its_own_window(s):
    """Without a runtime folder launches meet in a folder of the temporary folder. When another
    account got there first (here: the folder is a link to a place it listens in), the launch
    hands it nothing, says so, and opens its own window."""
    import os
    import socket
    import tempfile
    import threading

    tmp = tempfile.mkdtemp(prefix="cxe2e-tmp-")
    elsewhere = os.path.join(tmp, "elsewhere")
    os.mkdir(elsewhere)
    os.symlink(elsewhere, os.path.join(tmp, f"cardexo-{os.getuid()}"))
    hostile = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    hostile.bind(os.path.join(elsewhere, "cardexo.socket"))
    hostile.listen(4)
    handed = []

    def take():
        while True:
            try:
                conn, _ = hostile.accept()
            except OSError:
                return
            handed.append(conn.recv(65536))
            conn.sendall(b"ok")
            conn.close()

    threading.Thread(target=take, daemon=True).start()
    del s.env["XDG_RUNTIME_DIR"]
    s.env["TMPDIR"] = tmp
    path = os.path.join(s.home, "mine.csv")
    with open(path, "w") as f:
        f.write("Name\nAnn\n")
    try:
        s.launch(path)
        s.answer_alert("OK", text="belongs to another account", timeout=20)
        s.wait_window(name="importCSVSheet", timeout=20)
        if handed:
            raise ScenarioFailure(f"the launch handed {handed!r} to another account")
        s.click_widget(name="cancel", window="Import CSV")
        s.wait_no_window(name="importCSVSheet", timeout=20)
        s.quit()
    finally:
        hostile.close()


def _frame(s, title):
    w = s.wait_window(title=title)
    return (w["x"], w["y"], w["w"], w["h"])


def _near(a, b, slack=4):
    return all(abs(p - q) <= slack for p, q in zip(a, b))


def _place_window(s, title, x, y, w, h):
    """Moves and sizes a window as a person does with the window manager, and waits until the
    program sees it there."""
    s.xdotool("search", "--onlyvisible", "--name", title, "windowsize", "--sync", str(w), str(h))
    s.xdotool("search", "--onlyvisible", "--name", title, "windowmove", "--sync", str(x), str(y))
    wait_until(lambda: _near(_frame(s, title), (x, y, w, h), 40) or None, None,
               f"{title} at {(x, y, w, h)} (now {_frame(s, title)})", check=s.check)


def scenario_every_window_comes_back_where_it_was(s):
    """Two database windows and the library, each moved and sized by hand, come back at the next
    launch where they were and as large."""
    s.launch()
    steps.new_database(s, "Contacts", "People")
    s.click_widget(name="databases", window="^People$")
    steps.new_database(s, "Contacts", "Books")
    _place_window(s, "^People$", 40, 60, 960, 660)
    _place_window(s, "^Books$", 260, 300, 1000, 680)
    s.click_widget(name="databases", window="^Books$")
    steps.library_window(s)
    _place_window(s, "^Databases$", 120, 140, 820, 560)
    wanted = {t: _frame(s, t) for t in ("^People$", "^Books$", "^Databases$")}
    s.quit()

    s.launch()
    for title in ("^People$", "^Books$", "^Databases$"):
        wait_until(lambda: _near(_frame(s, title), wanted[title]) or None, 20,
                   f"{title} back at {wanted[title]} (now {_frame(s, title)})", check=s.check)
    s.quit()


def _drag_by_hand(s, start, end, steps=12):
    """Presses the left button at start, moves to end in steps as a hand does, and lets go."""
    s.move(*start)
    s.xdotool("mousedown", "1")
    for i in range(1, steps + 1):
        s.move(start[0] + (end[0] - start[0]) * i // steps,
               start[1] + (end[1] - start[1]) * i // steps)
    s.xdotool("mouseup", "1")


def _settled_frame(s, title, condition, what):
    """The window's frame once it meets the condition and reads the same twice running."""
    last = [None]

    def steady():
        frame = _frame(s, title)
        seen, last[0] = last[0], frame
        return frame if frame == seen and condition(frame) else None

    return wait_until(steady, None, f"{title} {what} (now {last[0]})", check=s.check)


def _move_and_size_by_hand(s, title, x, y, w, h):
    """Takes the window by its frame's lower right corner towards a frame of w × h, then by its
    title bar until the frame's corner is at (x, y). Returns the frame the program sees: a
    window smaller than it may be stops at its least size."""
    s.activate(title)
    fx, fy, fw, fh = _frame(s, title)
    corner = (fx + fw - 3, fy + fh - 2)
    _drag_by_hand(s, corner, (corner[0] + w - fw, corner[1] + h - fh))
    _, _, w, h = _settled_frame(
        s, title, lambda f: w - 2 <= f[2] <= max(w, fw) + 2 and h - 2 <= f[3] <= max(h, fh) + 2
        and f[2:] != (fw, fh), f"sized towards {(w, h)}")
    fx, fy, fw, fh = _frame(s, title)
    grab = (fx + fw // 2, fy + 8)
    _drag_by_hand(s, grab, (grab[0] + x - fx, grab[1] + y - fy))
    return _settled_frame(s, title, lambda f: _near(f, (x, y, w, h), 2),
                          f"taken to {(x, y, w, h)}")


def _back_at(s, title, wanted):
    wait_until(lambda: _near(_frame(s, title), wanted, 1) or None, 20,
               f"{title} back at {wanted} (now {_frame(s, title)})", check=s.check)


def scenario_a_second_window_moved_and_sized_by_hand_comes_back_where_it_was(s):
    """Two databases open; the second is taken by its corner and title bar to another place and
    made as short as it goes, and comes back there and as large: after closing it and opening it
    again from its tile, after quitting with both open, and when the next launch opens them."""
    s.launch()
    steps.new_database(s, "Contacts", "People")
    s.click_widget(name="databases", window="^People$")
    steps.new_database(s, "Contacts", "Books")
    people = _move_and_size_by_hand(s, "^People$", 30, 40, 940, 640)
    books = _move_and_size_by_hand(s, "^Books$", 320, 380, 940, 480)

    s.key("ctrl+w")
    s.wait_no_window(title="^Books$")
    s.click_widget(name="databases", window="^People$")
    steps.open_database(s, "Books")
    _back_at(s, "^Books$", books)
    _back_at(s, "^People$", people)
    books = _move_and_size_by_hand(s, "^Books$", 300, 200, 960, 620)
    s.quit()

    s.launch()
    steps.open_window(s, "People")
    steps.open_window(s, "Books")
    _back_at(s, "^People$", people)
    _back_at(s, "^Books$", books)
    s.quit()


def scenario_a_fresh_library_window_at_double_scale_is_on_screen(s):
    """At twice the scale the screen holds 640 × 512 points: the library window is fitted to it,
    title bar, border and all."""
    s.env["QT_SCALE_FACTOR"] = "2"
    s.launch()
    steps.library_window(s)

    def inside():
        x, y, width, height = _frame(s, "^Databases$")
        return x >= 0 and y >= 0 and x + width <= 640 and y + height <= 512

    wait_until(inside, 20, f"the library window inside the 640 × 512 screen (now at "
               f"{_frame(s, '^Databases$')})", check=s.check)
    s.quit()


def scenario_a_large_saved_window_comes_back_fitted_at_a_larger_scale(s):
    """A database window made as large as the screen at scale 1 comes back, at scale 1.5 and 2
    (853 × 682 and 640 × 512 points), inside the screen with its bottom bar (record count, + and
    −, Cards and Table) on it, and the table can still be reached."""
    s.launch()
    steps.new_database(s, "Contacts", "People")
    _place_window(s, "^People$", 0, 0, 1270, 990)
    s.quit()
    for scale, (width, height) in (("1.5", (853, 682)), ("2", (640, 512))):
        s.env["QT_SCALE_FACTOR"] = scale
        s.launch()
        steps.open_window(s, "People")

        def outside():
            parts = [s.widget(name=n, window="^People$")
                     for n in ("recordCount", "addRecord", "cardView", "tableView")]
            return [f"{p['name']} at {(p['x'], p['y'], p['w'], p['h'])}" for p in parts
                    if p["x"] < 0 or p["y"] < 0 or p["x"] + p["w"] > width
                    or p["y"] + p["h"] > height]

        wait_until(lambda: not outside(), 20,
                   lambda: f"the bottom bar on the {width} × {height} screen at scale {scale} "
                   f"(outside: {outside()}; the window at {_frame(s, '^People$')})",
                   check=s.check)
        s.screenshot(f"scale-{scale}")
        s.click_widget(name="tableView", window="^People$")
        s.items("recordTable")
        s.quit()
