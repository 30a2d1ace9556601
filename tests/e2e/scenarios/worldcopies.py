"""Two computers and the cloud folder meeting copies the world hands them, not only what this
program wrote: times with six digits written by plain SQL, the folder's copy put back to an
older one, and two full copies meeting with no base. Nothing neither side deleted is lost, and
no older version replaces a newer one unasked."""

import os
import shutil
import sqlite3

import cloud
import merging
import steps
from cardexo_e2e import ScenarioFailure

ZOE = cloud.ZOE
YANN = {"Name": "Yann", "Job Title": "Baker", "Street": "Mill Lane 2", "City": "Ypres"}


def folder_bundle(folder):
    return os.path.join(folder, "Documents", "Sync", "People.cardexo")


def write_sql(bundle, *statements):
    """Changes a copy as another program does, with plain SQL."""
    con = sqlite3.connect(os.path.join(bundle, "database.db"))
    try:
        for sql in statements:
            con.execute(sql)
        con.commit()
    finally:
        con.close()


def field_column(bundle, name):
    con = sqlite3.connect(f"file:{os.path.join(bundle, 'database.db')}?mode=ro", uri=True)
    try:
        return str(con.execute("SELECT id FROM fields_table WHERE field_name = ?",
                               (name,)).fetchone()[0])
    finally:
        con.close()


def expect_names(who, records, names):
    if merging.names_in(records) != sorted(names):
        raise ScenarioFailure(f"{who} holds {merging.names_in(records)}, not {sorted(names)}")


def scenario_six_digit_times_keep_the_base_and_a_deletion_stands(s):
    folder = cloud.cloud_folder(s)
    computers = cloud.Computers(s)
    steps.database_with_records(s, "People", [ZOE, YANN])
    s.quit()
    # The times as the phone writes them: six digits after the point.
    write_sql(s.bundle("People"),
              "UPDATE general_info SET creation = printf('%.6f', creation + 0.123456)",
              "UPDATE data_table SET create_date = printf('%.6f', create_date + 0.000321), "
              "edit_date = printf('%.6f', edit_date + 0.000654)")
    cloud.sync(s, folder, "a-first")
    computers.use("B")
    cloud.sync(s, folder, "b-first")
    computers.use("A")
    merging.type_record(s, "Xavier")
    cloud.sync(s, folder, "a-xavier")
    # B deletes Yann outside the program, then syncs: the base of B's last meeting still counts,
    # so the deletion goes everywhere.
    computers.use("B")
    write_sql(s.bundle("People"), "DELETE FROM data_table WHERE `1` = 'Yann'")
    cloud.sync(s, folder, "b-deleted")
    expect_names("B", s.records("People"), ["Xavier", "Zoë"])
    expect_names("the folder", cloud.folder_records(s, folder), ["Xavier", "Zoë"])
    computers.use("A")
    cloud.sync(s, folder, "a-again")
    expect_names("A", s.records("People"), ["Xavier", "Zoë"])


def scenario_a_folder_copy_put_back_keeps_what_this_computer_made(s):
    folder, computers = merging.both_synced(s)
    older = os.path.join(os.path.dirname(s.home), "older copy")
    shutil.copytree(folder_bundle(folder), older)
    merging.type_record(s, "Yann")
    cloud.sync(s, folder, "a-sends-yann")
    expect_names("the folder", cloud.folder_records(s, folder), ["Yann", "Zoë"])
    # The cloud client puts the folder's copy back to the older one.
    shutil.rmtree(folder_bundle(folder))
    shutil.copytree(older, folder_bundle(folder))
    review = cloud.sync(s, folder, "a-after-put-back")
    if review is None or not review["unpartnered"]:
        raise ScenarioFailure("Yann, missing from the older copy, was not listed for the review")
    expect_names("A", s.records("People"), ["Yann", "Zoë"])
    expect_names("the folder", cloud.folder_records(s, folder), ["Yann", "Zoë"])
    computers.use("B")
    cloud.sync(s, folder, "b-after")
    expect_names("B", s.records("People"), ["Yann", "Zoë"])


def scenario_two_full_copies_without_a_base_put_both_versions_to_the_user(s):
    folder = cloud.cloud_folder(s)
    steps.database_with_records(s, "People", [ZOE])
    s.quit()
    # A full copy reached the folder another way: no sync of this computer ever met it. A phone
    # a day behind then changed Zoë's job there: a later edit with an older stamp.
    os.makedirs(os.path.dirname(folder_bundle(folder)), exist_ok=True)
    shutil.copytree(s.bundle("People"), folder_bundle(folder))
    job = field_column(folder_bundle(folder), "Job Title")
    write_sql(folder_bundle(folder),
              f"UPDATE data_table SET `{job}` = 'Pilot', "
              "edit_date = printf('%.6f', edit_date - 86400 + 60)")
    review = cloud.sync(s, folder, "first-meeting")
    cloud.expect_one_conflict(review, "A")
    # The newer stamp ticked and kept; the user saw both.
    cloud.expect_zoe_here_and_in_the_folder(s, folder, "A", {"Job Title": "Clerk"})
