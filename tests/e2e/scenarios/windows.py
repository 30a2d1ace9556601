"""A window is on screen after every close, and a second launch always shows one."""

import steps
from cardexo_e2e import ScenarioFailure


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
