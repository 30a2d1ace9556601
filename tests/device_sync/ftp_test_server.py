"""FTP server standing in for the companion device in tests and benchmarks.

Runs with Debian's pyftpdlib on 127.0.0.1 on a free port (or --port), prints "PORT <n>" once it listens and
ends when its standard input closes. Every command line it receives is appended to the command
log. It behaves like the companion: its greeting carries the version at characters 22 to 24,
listings begin with a "total" line, RMD removes whole folders and MKD makes missing parents.

Faults are chosen by the last component of the path a command names:
  RETR *drop-midway*   sends half the file, then resets the data connection (426)
  STOR *drop-midway*   resets the data connection after the first 64 KB (426)
  RETR/STOR/LIST *fail-after*  moves the whole file or listing, then answers 451
  RETR *stall*         sends 64 KB, then neither sends nor answers
  RETR *endless*       sends the file, then zero bytes without end
  LIST in *endless*    sends listing lines without end
  MKD  *long-reply*    answers with a 300-character line
  MKD  reply-<n>       answers with a line of n characters
  MKD  *multi-line*    answers with a multi-line reply
  MKD  *stall*         never answers
  MKD  *hang-up*       resets the control connection
  PWD  in *unquoted*   answers without the folder in double quotes
  USER refused         answers 530
With --refuse-users every USER answers 530; with --fail-logins N the first N connections are greeted with 421 and closed; with
--fail-stores-after N every STOR after the first N answers 451 once the file has arrived.
With --fault REGEX=ACTION the first command line matching REGEX is carried out and then, in place
of its final answer: "hang-up" resets the control connection; "hold" writes the file "held" in
--hold-dir and answers only once a file "release" appears there (ten seconds at most).
A folder holding a file ".listing" is listed as that file's bytes, unchanged.
With --control-dir DIR a file "arm" written there holding "N ACTION" arms a fault at the N-th
command line from then on (read before each command, then removed): "hang-up" as above; "cut"
stores only half of a STOR's data before the connections reset (any other command: hang-up).
"""

import argparse
import os
import shutil
import socket
import struct
import sys
import re
import threading
import time

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

STALL_AFTER = 64 * 1024


def quiet(*args, **kwargs):
    pass


def reset_socket(sock):
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


class DeviceAuthorizer(DummyAuthorizer):
    """Any user name but "refused", with one password, rooted at the device folder."""

    def __init__(self, password, root):
        super().__init__()
        self.password = password
        self.root = root

    def validate_authentication(self, username, password, handler):
        if password != self.password:
            raise AuthenticationFailed("Authentication failed.")

    def get_home_dir(self, username):
        return self.root

    def has_user(self, username):
        return True

    def has_perm(self, username, perm, path=None):
        return True

    def get_perms(self, username):
        return "elradfmwMT"

    def get_msg_login(self, username):
        return "Login successful."

    def get_msg_quit(self, username):
        return "Goodbye."

    def impersonate_user(self, username, password):
        pass

    def terminate_impersonation(self, username):
        pass


class EndlessProducer:
    """The head once, then the filler for ever."""

    def __init__(self, head, filler):
        self.head = head
        self.filler = filler

    def more(self):
        if self.head:
            head, self.head = self.head, b""
            return head
        return self.filler


class DeviceFS(AbstractedFS):
    def format_list(self, basedir, listing, ignore_err=True):
        listing = [name for name in listing if name != ".listing"]
        yield ("total %d\r\n" % len(listing)).encode()
        yield from super().format_list(basedir, listing, ignore_err)


class FaultyDTPHandler(DTPHandler):
    def fault(self):
        return self.cmd_channel.fault

    def use_sendfile(self):
        return self.fault() is None and super().use_sendfile()

    def send(self, data):
        if self.fault() == "stall" and self.tot_bytes_sent >= STALL_AFTER:
            self.del_channel()  # neither sends nor closes any more
            return 0
        return super().send(data)

    def handle_read(self):
        if getattr(self.cmd_channel, "cut_store", False):
            # Half of what arrives is kept, then the transfer breaks off.
            self.cmd_channel.cut_store = False
            chunk = self.recv(self.ac_in_buffer_size)
            if chunk:
                self.file_obj.write(chunk[: len(chunk) // 2])
                self.file_obj.flush()
            self.drop()
            return
        super().handle_read()
        if self.fault() == "drop-midway" and self.tot_bytes_received >= STALL_AFTER:
            self.drop()

    def drop(self):
        if not self._closed:
            reset_socket(self.socket)
            self._resp = ("426 Connection reset; transfer aborted.", quiet)
            self.close()

    def handle_close(self):
        if self.fault() == "drop-midway":
            self.drop()
        elif self.fault() == "fail-after" and not self._closed:
            self.transfer_finished = True
            self._resp = ("451 Local error in processing.", quiet)
            self.close()
        else:
            super().handle_close()


class DeviceHandler(FTPHandler):
    dtp_handler = FaultyDTPHandler
    abstracted_fs = DeviceFS
    auth_failed_timeout = 0
    fault = None
    greeting = ["Cardexo for iOS v 4.1 ready"]
    command_log = None
    fail_logins = 0
    refuse_users = False
    fail_stores_after = -1
    connections = 0
    stores = 0
    fault_pattern = None
    fault_action = None
    hold_dir = None
    armed = None
    control_dir = None
    countdown = -1
    countdown_action = None

    def handle(self):
        DeviceHandler.connections += 1
        if DeviceHandler.connections <= DeviceHandler.fail_logins:
            self.respond("421 Service not available.")
            self.close_when_done()
            return
        self.on_connect()
        lines = self.greeting
        for line in lines[:-1]:
            self.push("220-%s\r\n" % line)
        self.respond("220 %s" % lines[-1])

    def pre_process_command(self, line, cmd, arg):
        if self.command_log:
            with open(self.command_log, "a", encoding="utf-8") as log:
                log.write(line + "\n")
        if DeviceHandler.control_dir:
            arm = os.path.join(DeviceHandler.control_dir, "arm")
            if os.path.exists(arm):
                with open(arm, encoding="utf-8") as f:
                    count, action = f.read().split()
                os.remove(arm)
                DeviceHandler.countdown, DeviceHandler.countdown_action = int(count), action
            if DeviceHandler.countdown > 0:
                DeviceHandler.countdown -= 1
                if DeviceHandler.countdown == 0:
                    DeviceHandler.countdown = -1
                    action = DeviceHandler.countdown_action
                    if action == "cut" and cmd == "STOR":
                        self.cut_store = True
                    self.armed = "hang-up"
        if DeviceHandler.fault_pattern and re.search(DeviceHandler.fault_pattern, line):
            DeviceHandler.fault_pattern = None  # once
            self.armed = DeviceHandler.fault_action
        super().pre_process_command(line, cmd, arg)

    def respond(self, resp, *args, **kwargs):
        if self.armed and not resp.startswith("1"):
            action, self.armed = self.armed, None
            if action == "hang-up":
                reset_socket(self.socket)
                self.close()
                return
            held = os.path.join(DeviceHandler.hold_dir, "held")
            release = os.path.join(DeviceHandler.hold_dir, "release")
            open(held, "w").close()
            deadline = time.monotonic() + 10
            while not os.path.exists(release) and time.monotonic() < deadline:
                time.sleep(0.005)
        super().respond(resp, *args, **kwargs)

    def _on_dtp_close(self):
        self.fault = None
        super()._on_dtp_close()

    def choose_fault(self, path, faults):
        name = os.path.basename(path.rstrip("/"))
        for fault in faults:
            if fault in name:
                return fault
        return None

    def ftp_USER(self, line):
        if line == "refused" or DeviceHandler.refuse_users:
            self.respond("530 This user may not log in.")
            return
        super().ftp_USER(line)

    def ftp_PWD(self, line):
        if self.choose_fault(self.fs.cwd, ("unquoted",)):
            self.respond("257 The folder has no name to tell.")
            return
        super().ftp_PWD(line)

    def ftp_LIST(self, path):
        self.fault = self.choose_fault(path, ("fail-after", "endless"))
        if self.fault == "endless":
            line = b"-rw-r--r-- 1 owner group 1 Mar 14 12:30 again.cardexo\r\n"
            self.push_dtp_data(EndlessProducer(b"total 1\r\n", line * 1000), isproducer=True,
                               cmd="LIST")
            return path
        canned = os.path.join(path, ".listing")
        if os.path.isdir(path) and os.path.isfile(canned):
            with open(canned, "rb") as f:
                self.push_dtp_data(f.read(), cmd="LIST")
            return path
        return super().ftp_LIST(path)

    def ftp_RETR(self, file):
        self.fault = self.choose_fault(file, ("drop-midway", "fail-after", "stall", "endless"))
        if self.fault == "endless":
            with open(file, "rb") as f:
                data = f.read()
            self.push_dtp_data(EndlessProducer(data, b"\0" * 65536), isproducer=True, cmd="RETR")
            return file
        if self.fault == "drop-midway":
            with open(file, "rb") as f:
                data = f.read()
            self.push_dtp_data(data[: len(data) // 2], cmd="RETR")
            return file
        return super().ftp_RETR(file)

    def ftp_STOR(self, file, mode="w"):
        self.fault = self.choose_fault(file, ("drop-midway", "fail-after"))
        DeviceHandler.stores += 1
        if 0 <= DeviceHandler.fail_stores_after < DeviceHandler.stores:
            self.fault = "fail-after"
        return super().ftp_STOR(file, mode)

    def ftp_MKD(self, path):
        fault = self.choose_fault(path, ("long-reply", "multi-line", "stall", "hang-up"))
        name = os.path.basename(path.rstrip("/"))
        if name.startswith("reply-"):
            self.respond("257 " + "x" * (int(name[len("reply-"):]) - 4))
        elif fault == "long-reply":
            self.respond("257 " + "x" * 300)
        elif fault == "multi-line":
            self.push("257-The folder was made.\r\n257-It is empty.\r\n A line of its own.\r\n")
            self.respond("257 Done.")
        elif fault == "hang-up":
            reset_socket(self.socket)
            self.close()
        elif fault is None:
            try:
                os.makedirs(path)
            except OSError as err:
                self.respond("550 %s." % err.strerror)
            else:
                self.respond('257 "%s" directory created.' % self.fs.fs2ftp(path))

    def ftp_RMD(self, path):
        if os.path.realpath(path) == os.path.realpath(self.fs.root):
            self.respond("550 Can't remove root directory.")
            return
        try:
            shutil.rmtree(path)
        except OSError as err:
            self.respond("550 %s." % err.strerror)
        else:
            self.respond("250 Directory removed.")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log")
    parser.add_argument("--greeting", action="append",
                        help="one line of the greeting; repeat for a multi-line greeting")
    parser.add_argument("--fail-logins", type=int, default=0)
    parser.add_argument("--refuse-users", action="store_true")
    parser.add_argument("--fail-stores-after", type=int, default=-1)
    parser.add_argument("--fault")
    parser.add_argument("--hold-dir")
    parser.add_argument("--control-dir")
    parser.add_argument("--port", type=int, default=0, help="the port; a free one by default")
    args = parser.parse_args()

    root = os.path.realpath(args.root)
    DeviceHandler.authorizer = DeviceAuthorizer(args.password, root)
    DeviceHandler.command_log = args.log
    if args.greeting:
        DeviceHandler.greeting = args.greeting
    DeviceHandler.fail_logins = args.fail_logins
    DeviceHandler.refuse_users = args.refuse_users
    DeviceHandler.fail_stores_after = args.fail_stores_after
    DeviceHandler.control_dir = args.control_dir
    if args.fault:
        DeviceHandler.fault_pattern, DeviceHandler.fault_action = args.fault.rsplit("=", 1)
        DeviceHandler.hold_dir = args.hold_dir

    import logging
    logging.basicConfig(level=logging.CRITICAL)
    server = FTPServer(("127.0.0.1", args.port), DeviceHandler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)

    def end_with_parent():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=end_with_parent, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
