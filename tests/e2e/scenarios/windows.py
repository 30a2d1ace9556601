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
