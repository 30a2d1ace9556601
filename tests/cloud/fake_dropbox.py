"""HTTP server standing in for Dropbox in tests and benchmarks.

Runs on 127.0.0.1 on a free port (over TLS with --tls-cert and --tls-key), prints "PORT <n>" once it listens and ends when its standard
input closes. It keeps a folder tree under --root (case-preserving, looked up without regard to
case, as Dropbox does) and answers the HTTP API v2 endpoints the program uses with the API's
JSON shapes: list_folder (paged, --page-size entries a page) and list_folder/continue,
create_folder_v2 (missing parents made), delete_v2, move_v2, upload, upload sessions, download,
users/get_current_account, auth/token/revoke, and the OAuth 2 authorisation code flow with PKCE
(/oauth2/authorize redirects straight back with a code; /oauth2/token checks the verifier).

Test controls, all JSON POSTs:
  /__control/fail     {"endpoint", "status", "match" (text in the path argument), "skip", "count"}
                      answers `status` instead of doing the work (409 with a path error, 401
                      with an expired token, 5xx with plain text)
  /__control/delay    {"endpoint", "ms", "match"} holds matching requests that long first
  /__control/latency  {"ms"} added to every request
  /__control/quickack {"on"} acknowledge every request at once (no delayed ACK)
  /__control/expire   {} every access token issued so far stops working
  /__control/download {"chunked", "stop_after", "stall_ms", "close"} shapes the next download's
                      body: sent in chunks; or only its first `stop_after` bytes, then the
                      connection is closed, or held `stall_ms` first and the rest sent; "close"
                      closes the connection after the whole body, unannounced, as an idle
                      connection's time-out does
  /__control/upload   {"stall_after", "stall_ms", "refuse"} the next upload request has
                      its body read up to `stall_after` bytes, then nothing more for
                      `stall_ms`; with "refuse" (a status) it is answered so at once, with an
                      expired token for 401, and its body read only after `stall_ms`
  /__control/raw      {"endpoint", "answer" (base64), "match" (text in the request's argument),
                      "count" (default 1, -1: always),
                      "repeat" (the answer's bytes sent that many times), "then"}: the next
                      requests to `endpoint` get these bytes as their whole answer, after which
                      the connection is closed ("close", the default: orderly, over TLS with
                      close_notify), reset ("reset"), cut without close_notify ("abort"), or held
                      open without a byte more ("stall", until the client goes)
  /__control/reset    {} drops faults, delays and the request log
  /__control/busy     {} answers {"busy": API requests being answered now}
  /__control/log      {} answers the request log: [{"endpoint", "path", "peer" (client port),
                      "content_type",
                      "in_flight" (API requests being answered as this one came, itself
                      included)}]
"""

import argparse
import base64
import hashlib
import json
import os
import secrets
import shutil
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STATE = {
    "faults": [],
    "delays": [],
    "latency": 0.0,
    "log": [],
    "busy": 0,
    "quickack": False,
    "codes": {},
    "tokens": set(),
    "refresh": set(),
    "cursors": {},
    "sessions": {},
    "download": None,
    "upload": None,
    "raw": [],
}
LOCK = threading.Lock()
ARGS = None


def real_path(dropbox_path, must_exist=True):
    """The local path for a Dropbox path; components are matched without regard to case."""
    parts = [p for p in dropbox_path.split("/") if p]
    current = ARGS.root
    for i, part in enumerate(parts):
        if part in (".", ".."):
            return None
        found = None
        if os.path.isdir(current):
            for name in os.listdir(current):
                if name.lower() == part.lower():
                    found = name
                    break
        if found is None:
            if must_exist:
                return None
            return os.path.join(current, *parts[i:])
        current = os.path.join(current, found)
    return current


def display_path(local):
    rel = os.path.relpath(local, ARGS.root)
    return "" if rel == "." else "/" + rel.replace(os.sep, "/")


def metadata(local):
    shown = display_path(local)
    entry = {
        "name": os.path.basename(local),
        "path_lower": shown.lower(),
        "path_display": shown,
        "id": "id:" + hashlib.sha1(shown.lower().encode()).hexdigest()[:16],
    }
    if os.path.isdir(local):
        entry[".tag"] = "folder"
    else:
        entry[".tag"] = "file"
        entry["size"] = os.path.getsize(local)
        entry["rev"] = "015" + hashlib.sha1(shown.encode()).hexdigest()[:9]
        entry["client_modified"] = "2024-01-01T00:00:00Z"
        entry["server_modified"] = "2024-01-01T00:00:00Z"
    return entry


class ApiError(Exception):
    def __init__(self, status, tag, summary, error=None):
        super().__init__(summary)
        self.status = status
        self.summary = summary
        self.error = error if error is not None else {".tag": tag}


def path_error(kind, reason, extra=""):
    summary = "%s/%s/%s" % (kind, reason, extra + "/" if extra else "")
    inner = {".tag": reason}
    if reason == "conflict":
        inner = {".tag": "conflict", "conflict": {".tag": extra or "folder"}}
    return ApiError(409, kind, summary + "..", {".tag": kind, kind: inner})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_one_request(self):
        if STATE["quickack"]:
            # Acknowledge at once, so a client that sends a request's body in a write of its
            # own after the headers is not held up by its Nagle algorithm.
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        super().handle_one_request()

    # --- plumbing ---------------------------------------------------------------------------

    def body(self):
        # Read in place: appending to bytes copies the whole body for every chunk.
        length = int(self.headers.get("Content-Length") or 0)
        stall = None
        if length and self.path.startswith("/2/files/upload"):
            with LOCK:
                stall, STATE["upload"] = STATE["upload"], None
        if stall is not None and stall.get("refuse"):
            self.send_error_of(ApiError(stall["refuse"], "expired_access_token",
                                        "expired_access_token/"))
            self.wfile.flush()
            time.sleep(stall.get("stall_ms", 0) / 1000.0)
            self.close_connection = True
            return None
        data = bytearray(length)
        view = memoryview(data)
        got = 0
        while got < length:
            step = 4 << 20
            if stall is not None:
                if got >= stall.get("stall_after", 0):
                    time.sleep(stall.get("stall_ms", 0) / 1000.0)
                    stall = None
                else:
                    step = min(step, stall.get("stall_after", 0) - got)
            count = self.rfile.readinto(view[got:got + step])
            if not count:
                break
            got += count
        view.release()
        return data if got == length else None

    def send(self, status, payload=None, raw=None, headers=None, content_type="application/json"):
        data = raw if raw is not None else json.dumps(payload).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        self.end_headers()
        self.wfile.write(data)

    def send_error_of(self, error):
        if error.status == 401:
            self.send(401, {"error_summary": error.summary, "error": error.error})
        elif error.status >= 500:
            self.send(error.status, raw=b"Internal Server Error", content_type="text/plain")
        else:
            self.send(error.status, {"error_summary": error.summary, "error": error.error})

    def authorised(self):
        header = self.headers.get("Authorization", "")
        with LOCK:
            return header.startswith("Bearer ") and header[7:] in STATE["tokens"]

    def injected(self, endpoint, path_arg):
        """The fault set for this request, if any; also applies delays."""
        delay = STATE["latency"]
        fault = None
        with LOCK:
            STATE["log"].append({"endpoint": endpoint, "path": path_arg,
                                 "peer": self.client_address[1],
                                 "content_type": self.headers.get("Content-Type", ""),
                                 "in_flight": STATE["busy"]})
            for d in STATE["delays"]:
                if d["endpoint"] == endpoint and d.get("match", "") in path_arg:
                    delay += d["ms"] / 1000.0
            for f in STATE["faults"]:
                if f["endpoint"] != endpoint or f.get("match", "") not in path_arg:
                    continue
                if f.get("skip", 0) > 0:
                    f["skip"] -= 1
                    continue
                if f.get("count", 1) <= 0:
                    continue
                f["count"] = f.get("count", 1) - 1
                fault = f
                break
        if delay:
            time.sleep(delay)
        if fault is None:
            return None
        status = fault["status"]
        if status == 401:
            return ApiError(401, "expired_access_token", "expired_access_token/")
        if status == 409:
            return path_error("path", "conflict", "folder")
        return ApiError(status, "internal", "internal_error")

    # --- dispatch ---------------------------------------------------------------------------

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        if url.path == "/oauth2/authorize":
            return self.authorize(urllib.parse.parse_qs(url.query))
        self.send(404, raw=b"not found", content_type="text/plain")

    def do_POST(self):
        url = urllib.parse.urlparse(self.path)
        endpoint = url.path
        raw = self.body()
        if raw is None:
            # The client went away mid-body: a real server commits nothing.
            self.close_connection = True
            return
        if endpoint.startswith("/__control/"):
            return self.control(endpoint[len("/__control/"):], raw)
        if endpoint == "/oauth2/token":
            return self.token(urllib.parse.parse_qs(raw.decode()))
        with LOCK:
            said = raw.decode(errors="replace") + (self.headers.get("Dropbox-API-Arg") or "")
            shaped = next((r for r in STATE["raw"] if r["endpoint"] == endpoint and
                           r.get("match", "") in said), None)
            if shaped is not None:
                STATE["log"].append({"endpoint": endpoint, "path": "", "raw": True,
                                     "peer": self.client_address[1], "in_flight": 0})
                if shaped.get("count", 1) > 0:
                    shaped["count"] = shaped.get("count", 1) - 1
                    if shaped["count"] == 0:
                        STATE["raw"].remove(shaped)
        if shaped is not None:
            return self.send_raw(shaped)
        content = endpoint in ("/2/files/upload", "/2/files/download") or endpoint.startswith(
            "/2/files/upload_session/")
        try:
            if content:
                arg = json.loads(self.headers.get("Dropbox-API-Arg") or "null")
            else:
                arg = json.loads(raw.decode() or "null") if raw.strip() not in (b"", b"null") else None
        except ValueError:
            return self.send(400, raw=b"Error in call: could not decode argument",
                             content_type="text/plain")
        path_arg = ""
        if isinstance(arg, dict):
            path_arg = arg.get("path") or arg.get("from_path") or (arg.get("commit") or {}).get(
                "path") or ""
        if not self.authorised():
            return self.send_error_of(ApiError(401, "invalid_access_token",
                                               "invalid_access_token/"))
        with LOCK:
            STATE["busy"] += 1
        try:
            self.api(endpoint, arg, raw, path_arg)
        finally:
            with LOCK:
                STATE["busy"] -= 1

    def api(self, endpoint, arg, raw, path_arg):
        fault = self.injected(endpoint, path_arg)
        if fault is not None:
            return self.send_error_of(fault)
        handler = {
            "/2/files/list_folder": self.list_folder,
            "/2/files/list_folder/continue": self.list_continue,
            "/2/files/create_folder_v2": self.create_folder,
            "/2/files/delete_v2": self.delete,
            "/2/files/move_v2": self.move,
            "/2/files/upload": self.upload,
            "/2/files/upload_session/start": self.session_start,
            "/2/files/upload_session/append_v2": self.session_append,
            "/2/files/upload_session/finish": self.session_finish,
            "/2/files/download": self.download,
            "/2/users/get_current_account": self.account,
            "/2/auth/token/revoke": self.revoke,
        }.get(endpoint)
        if handler is None:
            return self.send(404, raw=b"Unknown API function", content_type="text/plain")
        try:
            handler(arg, raw)
        except ApiError as error:
            self.send_error_of(error)

    # --- controls ---------------------------------------------------------------------------

    def control(self, name, raw):
        arg = json.loads(raw.decode() or "{}")
        with LOCK:
            if name == "fail":
                STATE["faults"].append(arg)
            elif name == "delay":
                STATE["delays"].append(arg)
            elif name == "latency":
                STATE["latency"] = arg.get("ms", 0) / 1000.0
            elif name == "download":
                STATE["download"] = arg
            elif name == "upload":
                STATE["upload"] = arg
            elif name == "raw":
                STATE["raw"].append(arg)
            elif name == "quickack":
                STATE["quickack"] = bool(arg.get("on"))
            elif name == "expire":
                STATE["tokens"].clear()
            elif name == "reset":
                STATE["faults"].clear()
                STATE["delays"].clear()
                STATE["log"].clear()
                STATE["latency"] = 0.0
                STATE["download"] = None
                STATE["upload"] = None
                STATE["raw"].clear()
                STATE["quickack"] = False
            elif name == "log":
                return self.send(200, STATE["log"])
            elif name == "busy":
                return self.send(200, {"busy": STATE["busy"]})
            elif name == "token":
                # Links an account without the browser: answers a fresh refresh token.
                refresh = secrets.token_urlsafe(24)
                STATE["refresh"].add(refresh)
                return self.send(200, {"refresh_token": refresh})
        self.send(200, {})

    # --- OAuth ------------------------------------------------------------------------------

    def authorize(self, query):
        get = lambda key: (query.get(key) or [""])[0]
        if get("client_id") != ARGS.app_key or get("response_type") != "code":
            return self.send(400, raw=b"invalid client", content_type="text/plain")
        if get("code_challenge_method") != "S256" or not get("code_challenge"):
            return self.send(400, raw=b"PKCE required", content_type="text/plain")
        redirect = get("redirect_uri")
        if not redirect.startswith("http://127.0.0.1:"):
            return self.send(400, raw=b"bad redirect", content_type="text/plain")
        code = secrets.token_urlsafe(16)
        with LOCK:
            STATE["codes"][code] = (get("code_challenge"), redirect)
        target = redirect + "?" + urllib.parse.urlencode({"code": code, "state": get("state")})
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def token(self, form):
        get = lambda key: (form.get(key) or [""])[0]
        if get("client_id") != ARGS.app_key:
            return self.send(400, {"error": "invalid_client"})
        with LOCK:
            if get("grant_type") == "authorization_code":
                challenge, redirect = STATE["codes"].pop(get("code"), (None, None))
                digest = hashlib.sha256(get("code_verifier").encode()).digest()
                expected = base64.urlsafe_b64encode(digest).rstrip(b"=").decode()
                if challenge is None or challenge != expected or redirect != get("redirect_uri"):
                    return self.send(400, {"error": "invalid_grant"})
                refresh = secrets.token_urlsafe(24)
                STATE["refresh"].add(refresh)
            elif get("grant_type") == "refresh_token":
                refresh = get("refresh_token")
                if refresh not in STATE["refresh"]:
                    return self.send(400, {"error": "invalid_grant"})
            else:
                return self.send(400, {"error": "unsupported_grant_type"})
            access = secrets.token_urlsafe(24)
            STATE["tokens"].add(access)
        answer = {"access_token": access, "token_type": "bearer", "expires_in": 14400,
                  "account_id": "dbid:fake", "uid": "12345"}
        if get("grant_type") == "authorization_code":
            answer["refresh_token"] = refresh
        self.send(200, answer)

    def revoke(self, arg, raw):
        header = self.headers.get("Authorization", "")
        with LOCK:
            STATE["tokens"].discard(header[7:])
            STATE["refresh"].clear()
        self.send(200, None)

    def account(self, arg, raw):
        self.send(200, {"account_id": "dbid:fake", "email": ARGS.email,
                        "name": {"given_name": "Test", "surname": "User",
                                 "familiar_name": "Test", "display_name": ARGS.display_name,
                                 "abbreviated_name": "TU"}})

    # --- files ------------------------------------------------------------------------------

    def list_folder(self, arg, raw):
        local = real_path(arg.get("path", ""))
        if local is None:
            raise path_error("path", "not_found")
        if not os.path.isdir(local):
            raise path_error("path", "not_folder")
        entries = [metadata(os.path.join(local, n)) for n in sorted(os.listdir(local))]
        self.page(entries)

    def page(self, entries):
        size = ARGS.page_size
        head, rest = entries[:size], entries[size:]
        cursor = secrets.token_urlsafe(12)
        with LOCK:
            STATE["cursors"][cursor] = rest
        self.send(200, {"entries": head, "cursor": cursor, "has_more": bool(rest)})

    def list_continue(self, arg, raw):
        with LOCK:
            rest = STATE["cursors"].pop(arg.get("cursor", ""), None)
        if rest is None:
            raise ApiError(409, "reset", "reset/..")
        self.page(rest)

    def create_folder(self, arg, raw):
        local = real_path(arg["path"], must_exist=False)
        if local is None:
            raise path_error("path", "malformed_path")
        if os.path.exists(local):
            raise path_error("path", "conflict", "folder" if os.path.isdir(local) else "file")
        os.makedirs(local)
        self.send(200, {"metadata": metadata(local)})

    def delete(self, arg, raw):
        local = real_path(arg["path"])
        if local is None or local == ARGS.root:
            raise path_error("path_lookup", "not_found")
        meta = metadata(local)
        if os.path.isdir(local):
            shutil.rmtree(local)
        else:
            os.remove(local)
        self.send(200, {"metadata": meta})

    def move(self, arg, raw):
        source = real_path(arg["from_path"])
        if source is None:
            raise path_error("from_lookup", "not_found")
        target = real_path(arg["to_path"], must_exist=False)
        if os.path.exists(target) and os.path.normcase(target) != os.path.normcase(source):
            raise path_error("to", "conflict", "folder" if os.path.isdir(target) else "file")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        os.rename(source, target)
        self.send(200, {"metadata": metadata(target)})

    def write_file(self, path, data, mode):
        local = real_path(path, must_exist=False)
        if local is None:
            raise path_error("path", "malformed_path")
        if os.path.isdir(local):
            raise ApiError(409, "path", "path/conflict/folder/..",
                           {".tag": "path", "reason": {".tag": "conflict"}})
        if os.path.exists(local) and mode != "overwrite":
            raise ApiError(409, "path", "path/conflict/file/..",
                           {".tag": "path", "reason": {".tag": "conflict"}})
        os.makedirs(os.path.dirname(local), exist_ok=True)
        with open(local, "wb") as out:
            out.write(data)
        self.send(200, metadata(local))

    def upload(self, arg, raw):
        mode = arg.get("mode", "add")
        if isinstance(mode, dict):
            mode = mode.get(".tag", "add")
        self.write_file(arg["path"], raw, mode)

    def session_start(self, arg, raw):
        session = secrets.token_urlsafe(12)
        with LOCK:
            STATE["sessions"][session] = bytearray(raw)
        self.send(200, {"session_id": session})

    def session_data(self, cursor, raw):
        with LOCK:
            data = STATE["sessions"].get(cursor.get("session_id"))
            if data is None:
                raise ApiError(409, "not_found", "not_found/..")
            if cursor.get("offset") != len(data):
                raise ApiError(409, "incorrect_offset", "incorrect_offset/..")
            data.extend(raw)
            return data

    def session_append(self, arg, raw):
        self.session_data(arg["cursor"], raw)
        self.send(200, None)

    def session_finish(self, arg, raw):
        data = self.session_data(arg["cursor"], raw)
        with LOCK:
            STATE["sessions"].pop(arg["cursor"]["session_id"], None)
        commit = arg["commit"]
        mode = commit.get("mode", "add")
        if isinstance(mode, dict):
            mode = mode.get(".tag", "add")
        self.write_file(commit["path"], bytes(data), mode)

    def download(self, arg, raw):
        local = real_path(arg.get("path", ""))
        if local is None:
            raise path_error("path", "not_found")
        if os.path.isdir(local):
            raise path_error("path", "not_file")
        with LOCK:
            shape = STATE["download"] or {}
            STATE["download"] = None
        size = os.path.getsize(local)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if shape.get("chunked"):
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(size))
        self.send_header("Dropbox-API-Result", json.dumps(metadata(local), ensure_ascii=True))
        self.end_headers()
        self.wfile.flush()
        try:
            with open(local, "rb") as source:
                if shape.get("chunked"):
                    self.send_chunked(source)
                elif "stop_after" in shape:
                    self.wfile.write(source.read(shape["stop_after"]))
                    self.wfile.flush()
                    if "stall_ms" not in shape:
                        self.close_connection = True
                        self.connection.shutdown(socket.SHUT_RDWR)
                        return
                    time.sleep(shape["stall_ms"] / 1000.0)
                    self.wfile.write(source.read())
                else:
                    self.connection.sendfile(source)
            if shape.get("close"):
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            self.close_connection = True  # the client went away

    def send_raw(self, shaped):
        self.close_connection = True
        answer = base64.b64decode(shaped["answer"])
        try:
            for _ in range(shaped.get("repeat", 1)):
                self.wfile.write(answer)
            self.wfile.flush()
            then = shaped.get("then", "close")
            if then == "stall":
                # Held open, silent, until the client goes away.
                while self.connection.recv(65536):
                    pass
            elif then == "reset":
                # Closed at once with a linger of 0: a reset, before any orderly close.
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                           struct.pack("ii", 1, 0))
                os.close(self.connection.detach())
            elif then == "abort":
                # The TCP close alone, without the TLS close_notify.
                self.connection.shutdown(socket.SHUT_RDWR)
            elif isinstance(self.connection, ssl.SSLSocket):
                self.connection.unwrap()
                self.connection.shutdown(socket.SHUT_RDWR)
            else:
                self.connection.shutdown(socket.SHUT_WR)
        except OSError:
            pass  # the client went away

    def send_chunked(self, source):
        # Uneven chunk sizes with an extension, then a trailer.
        size = 1000
        while True:
            data = source.read(size)
            if not data:
                break
            self.wfile.write(b"%x;piece=1\r\n%s\r\n" % (len(data), data))
            size = size * 3 + 1
        self.wfile.write(b"0\r\nX-Checksum: none\r\n\r\n")
        self.wfile.flush()


class Server(ThreadingHTTPServer):
    # Large socket buffers, so a 100 MB transfer is not paced by Python waking up per 64 kB.
    # No Nagle: an answer's headers and body go out in two writes, and the body would wait
    # for the client's delayed acknowledgement (40 ms) of the headers.
    def get_request(self):
        connection, address = super().get_request()
        for option in (socket.SO_RCVBUF, socket.SO_SNDBUF):
            connection.setsockopt(socket.SOL_SOCKET, option, 4 << 20)
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return connection, address


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--app-key", default="testappkey12345")
    parser.add_argument("--page-size", type=int, default=500)
    parser.add_argument("--email", default="user@example.org")
    parser.add_argument("--display-name", default="Test User")
    parser.add_argument("--token", action="append", default=[],
                        help="an access token that is valid from the start")
    parser.add_argument("--refresh-token", action="append", default=[])
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    ARGS = parser.parse_args()
    ARGS.root = os.path.realpath(ARGS.root)
    STATE["tokens"].update(ARGS.token)
    STATE["refresh"].update(ARGS.refresh_token)
    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if ARGS.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(ARGS.tls_cert, ARGS.tls_key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
