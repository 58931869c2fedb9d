#!/usr/bin/env python3
"""A small stand-in for a Git hosting service's REST contents API, for tests and demos.

It serves a folder tree as the contents of one repository:

  GET  /repos/OWNER/REPO/contents[/PATH][?ref=BRANCH]  folder listing (JSON array) or file object
  PUT  /repos/OWNER/REPO/contents/PATH                 create or update a file (message, content, sha)
  GET  /raw/OWNER/REPO/BRANCH/PATH                     the file's bytes (the entries' download_url)

The contents API wants "Authorization: Bearer TOKEN" when a token is set (401 otherwise); raw
downloads need none. Only 127.0.0.1 is ever bound. Faults can be injected per repository path,
from a JSON file (re-read when it changes) or from --fault options:

  {"faults": [{"kind": "500", "path": "Version 11.3/Release2", "on": "contents", "times": 1}]}

kinds: "404", "500", "status" (with "status": N), "truncate" (optional "bytes": how many to send),
"trickle" (the whole answer, one byte every "interval" seconds, default 1),
"redirect" (optional "hops": N, "code": 301/302/307; "loop": true never stops), "notjson",
"corrupt" (same length, other bytes), and for folder listings "escape" with "entry": "dotdot",
"dotdot-path", "absolute", "slash-name", "backslash-name" or "drive" (an extra entry whose
name or path leaves the folder; "entry_name", "entry_path", "entry_type" override the preset).
"on" is "contents", "raw" or "any" (the default); "method" limits a fault to GET or PUT.

Run stand-alone:
  python3 fake_git_host.py --root DIR [--token T] [--port N] [--tls-cert C --tls-key K]
                           [--faults F] [--fault KIND=PATH ...] [--log L] [--scratch]
The first line on stdout is "listening on http(s)://127.0.0.1:PORT".
"""

import argparse
import base64
import hashlib
import http.server
import json
import os
import shutil
import signal
import socket
import ssl
import sys
import tempfile
import threading
import time
import urllib.parse

BIND_ADDRESS = "127.0.0.1"
ESCAPE_PAYLOAD = b"this file must never be stored outside the download folder\n"
NOT_JSON_BODY = b"<html><head><title>Unavailable</title></head><body><h1>Service unavailable</h1></body></html>"


def blob_sha(data):
    """The git blob id of a file's bytes."""
    h = hashlib.sha1()
    h.update(b"blob %d\0" % len(data))
    h.update(data)
    return h.hexdigest()


def encode_content(data):
    """Base64 in lines of 60 characters, each ending with a line feed."""
    text = base64.b64encode(data).decode("ascii")
    return "".join(text[i:i + 60] + "\n" for i in range(0, len(text), 60))


def _git_sort_key(name, is_dir):
    # git orders tree entries by their bytes, a folder's name counting as if it ended with "/".
    return name.encode("utf-8") + (b"/" if is_dir else b"")


def split_repo_path(text):
    """Splits a decoded repository path into segments; None when it tries to leave the tree."""
    segments = [s for s in text.split("/") if s != ""]
    for s in segments:
        if s in (".", "..") or "\\" in s or "\0" in s:
            return None
    return segments


class Fault:
    KINDS = ("404", "500", "status", "truncate", "redirect", "notjson", "corrupt", "escape", "trickle")

    def __init__(self, fault):
        if not isinstance(fault, dict):
            raise ValueError("a fault must be a JSON object")
        self.kind = str(fault.get("kind", ""))
        if self.kind not in self.KINDS:
            raise ValueError("unknown fault kind '%s'" % self.kind)
        segments = split_repo_path(str(fault.get("path", "")))
        if segments is None:
            raise ValueError("fault path '%s' leaves the repository" % fault.get("path"))
        self.path = "/".join(segments)
        self.on = str(fault.get("on", "any"))
        if self.on not in ("any", "contents", "raw"):
            raise ValueError("fault 'on' must be any, contents or raw")
        self.method = fault.get("method")
        self.times = fault.get("times")
        self.settings = fault
        self.fired = 0

    def matches(self, where, method, path):
        if self.path != path or (self.on != "any" and self.on != where):
            return False
        if self.method and str(self.method).upper() != method:
            return False
        return self.times is None or self.fired < int(self.times)


def parse_fault_option(text):
    kind, sep, path = text.partition("=")
    if not sep:
        raise ValueError("--fault wants KIND=PATH, got '%s'" % text)
    fault = {"kind": kind, "path": path}
    if kind.startswith("escape-"):
        fault = {"kind": "escape", "entry": kind[len("escape-"):], "path": path}
    Fault(fault)  # validate now
    return fault


class FaultSet:
    """Faults from the command line plus those of a JSON file, which is re-read when it changes."""

    def __init__(self, fixed_faults=(), path=None):
        self.lock = threading.Lock()
        self.fixed = [Fault(s) for s in fixed_faults]
        self.path = path
        self.file_faults = []
        self.stamp = None
        if path:
            self._reload(force=True)

    def _reload(self, force=False):
        try:
            st = os.stat(self.path)
            stamp = (st.st_mtime_ns, st.st_size)
        except FileNotFoundError:
            stamp = None
        if not force and stamp == self.stamp:
            return
        self.stamp = stamp
        if stamp is None:
            self.file_faults = []
            return
        with open(self.path, "r", encoding="utf-8") as f:
            data = json.load(f)
        if isinstance(data, dict):
            data = data.get("faults", [])
        if not isinstance(data, list):
            raise ValueError("the faults file holds neither a list nor {\"faults\": [...]}")
        self.file_faults = [Fault(s) for s in data]

    def take(self, where, method, path, kinds=None):
        """The first matching fault (counted as fired), or None."""
        with self.lock:
            if self.path:
                try:
                    self._reload()
                except (OSError, ValueError) as e:
                    sys.stderr.write("fake git host: faults file ignored: %s\n" % e)
            for fault in self.fixed + self.file_faults:
                if kinds is not None and fault.kind not in kinds:
                    continue
                if fault.matches(where, method, path):
                    fault.fired += 1
                    return fault
        return None


class RequestLog:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        if path:
            open(path, "a", encoding="utf-8").close()

    def write(self, record):
        if not self.path:
            return
        line = json.dumps(record, ensure_ascii=False)
        with self.lock:
            with open(self.path, "a", encoding="utf-8") as f:
                f.write(line + "\n")


class Repository:
    """The served folder: listings, file objects and writes, all confined to the root."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.write_lock = threading.Lock()

    def local(self, segments):
        full = os.path.join(self.root, *segments) if segments else self.root
        real = os.path.realpath(full)
        if real != self.root and not real.startswith(self.root + os.sep):
            return None
        return full

    def tree_sha(self, folder):
        body = b""
        entries = []
        for name in os.listdir(folder):
            full = os.path.join(folder, name)
            is_dir = os.path.isdir(full)
            entries.append((_git_sort_key(name, is_dir), name, full, is_dir))
        for _, name, full, is_dir in sorted(entries):
            if is_dir:
                mode, sha = b"40000", self.tree_sha(full)
            else:
                with open(full, "rb") as f:
                    mode, sha = b"100644", blob_sha(f.read())
            body += mode + b" " + name.encode("utf-8") + b"\0" + bytes.fromhex(sha)
        h = hashlib.sha1()
        h.update(b"tree %d\0" % len(body))
        h.update(body)
        return h.hexdigest()

    def list_dir(self, segments):
        folder = self.local(segments)
        entries = []
        for name in os.listdir(folder):
            full = os.path.join(folder, name)
            if os.path.islink(full):
                continue
            entries.append((_git_sort_key(name, os.path.isdir(full)), name))
        return [segments + [name] for _, name in sorted(entries)]


class Host:
    """Settings and state shared by the request handlers of one server."""

    def __init__(self, root, token=None, faults=None, log_path=None, owner="zantro",
                 repo="ZantroReleases", branch="main", scheme="http"):
        self.repo_store = Repository(root)
        self.token = token
        self.faults = faults or FaultSet()
        self.log = RequestLog(log_path)
        self.owner = owner
        self.repo = repo
        self.branch = branch
        self.scheme = scheme
        self.base = ""

    def contents_prefix(self):
        return "/repos/%s/%s/contents" % (self.owner, self.repo)

    def raw_prefix(self):
        return "/raw/%s/%s/%s" % (self.owner, self.repo, self.branch)

    def quote_path(self, path):
        return urllib.parse.quote(path, safe="/")

    def entry(self, segments):
        path = "/".join(segments)
        full = self.repo_store.local(segments)
        qpath = self.quote_path(path)
        url = "%s%s/%s?ref=%s" % (self.base, self.contents_prefix(), qpath, self.branch)
        if os.path.isdir(full):
            sha = self.repo_store.tree_sha(full)
            kind, size = "dir", 0
            html_url = "%s/%s/%s/tree/%s/%s" % (self.base, self.owner, self.repo, self.branch, qpath)
            git_url = "%s/repos/%s/%s/git/trees/%s" % (self.base, self.owner, self.repo, sha)
            download_url = None
        else:
            with open(full, "rb") as f:
                data = f.read()
            sha = blob_sha(data)
            kind, size = "file", len(data)
            html_url = "%s/%s/%s/blob/%s/%s" % (self.base, self.owner, self.repo, self.branch, qpath)
            git_url = "%s/repos/%s/%s/git/blobs/%s" % (self.base, self.owner, self.repo, sha)
            download_url = "%s%s/%s" % (self.base, self.raw_prefix(), qpath)
        return {
            "name": segments[-1],
            "path": path,
            "sha": sha,
            "size": size,
            "url": url,
            "html_url": html_url,
            "git_url": git_url,
            "download_url": download_url,
            "type": kind,
            "_links": {"self": url, "git": git_url, "html": html_url},
        }

    def escape_entry(self, folder_segments, fault):
        folder = "/".join(folder_segments)
        prefix = folder + "/" if folder else ""
        presets = {
            "dotdot": ("..", prefix + ".."),
            "dotdot-path": ("evil.txt", prefix + "../evil.txt"),
            "absolute": ("evil.txt", "/tmp/evil.txt"),
            "slash-name": ("a/b", prefix + "a/b"),
            "backslash-name": ("a\\b", prefix + "a\\b"),
            "drive": ("evil.txt", "C:/evil.txt"),
        }
        preset = presets.get(str(fault.settings.get("entry", "dotdot")), presets["dotdot"])
        name = str(fault.settings.get("entry_name", preset[0]))
        path = str(fault.settings.get("entry_path", preset[1]))
        kind = str(fault.settings.get("entry_type", "file"))
        payload_url = "%s/_fault/payload" % self.base
        return {
            "name": name,
            "path": path,
            "sha": blob_sha(ESCAPE_PAYLOAD),
            "size": len(ESCAPE_PAYLOAD),
            "url": payload_url,
            "html_url": payload_url,
            "git_url": payload_url,
            "download_url": payload_url if kind == "file" else None,
            "type": kind,
            "_links": {"self": payload_url, "git": payload_url, "html": payload_url},
        }


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeGitHost/1.0"
    disable_nagle_algorithm = True  # headers and body go out in two writes

    # -- plumbing -----------------------------------------------------------------------------

    @property
    def host(self):
        return self.server.host

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        if getattr(self.server, "verbose", False):
            sys.stderr.write("%s - %s\n" % (self.address_string(), format % args))

    def _token_state(self):
        """(a token came, it is the right one)."""
        value = self.headers.get("Authorization", "")
        scheme, _, token = value.partition(" ")
        came = scheme.lower() == "bearer" and token.strip() != ""
        ok = came and self.host.token is not None and token.strip() == self.host.token
        return came, ok

    def _record(self, status, fault=None):
        came, ok = self._token_state()
        split = urllib.parse.urlsplit(self.path)
        self.host.log.write({
            "time": time.strftime("%Y-%m-%dT%H:%M:%S"),
            "method": self.command,
            "path": urllib.parse.unquote(split.path),
            "query": split.query,
            "token": came,
            "token_ok": ok if self.host.token is not None else None,
            "status": status,
            "fault": fault,
        })

    def _send(self, status, body, content_type="application/json; charset=utf-8", headers=None,
              fault=None, truncate_to=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        if truncate_to is not None:
            self.send_header("Connection", "close")
        self.end_headers()
        self._record(status, fault)
        if self.command == "HEAD":
            return
        if truncate_to is None:
            self.wfile.write(body)
            return
        self.wfile.write(body[:truncate_to])
        self.wfile.flush()
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def _json(self, status, value, **kw):
        body = json.dumps(value, indent=2, ensure_ascii=False).encode("utf-8")
        self._send(status, body, **kw)

    def _message(self, status, text, fault=None):
        self._json(status, {"message": text, "status": str(status)}, fault=fault)

    def _trickle(self, body, content_type, interval):
        """Sends the answer one byte at a time, `interval` seconds apart, until the client goes away."""
        self.send_response(200)
        self.send_header("Content-Type", content_type or "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self._record(200, "trickle")
        try:
            for i in range(len(body)):
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
                time.sleep(interval)
        except OSError:
            pass
        self.close_connection = True

    def _apply_fault(self, fault, body, content_type, segments_path):
        """Sends a faulty answer for body; False when the fault does not change this answer."""
        kind = fault.kind
        if kind == "404":
            self._message(404, "Not Found", fault=kind)
        elif kind == "500":
            self._message(500, "Server Error", fault=kind)
        elif kind == "status":
            code = int(fault.settings.get("status", 503))
            self._message(code, fault.settings.get("message", "Injected failure"), fault=kind)
        elif kind == "notjson":
            self._send(200, NOT_JSON_BODY, "text/html; charset=utf-8", fault=kind)
        elif kind == "truncate":
            cut = fault.settings.get("bytes")
            cut = len(body) // 2 if cut is None else max(0, min(int(cut), len(body) - 1))
            self._send(200, body, content_type, fault=kind, truncate_to=cut)
        elif kind == "trickle":
            self._trickle(body, content_type, float(fault.settings.get("interval", 1)))
        elif kind == "corrupt":
            bad = bytes([body[0] ^ 0xFF]) + body[1:] if body else b"x"
            self._send(200, bad, content_type, fault=kind)
        elif kind == "redirect":
            code = int(fault.settings.get("code", 302))
            hops = "loop" if fault.settings.get("loop") else str(max(1, int(fault.settings.get("hops", 1))))
            self._redirect_to(code, hops, self.path, kind)
        else:
            return False
        return True

    def _redirect_to(self, code, hops, original, fault=None):
        location = "%s/_moved/%s%s" % (self.host.base, hops, original)
        self.send_response(code)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()
        self._record(code, fault)

    # -- routing ------------------------------------------------------------------------------

    def do_GET(self):
        self._route()

    def do_PUT(self):
        self._route()

    def do_HEAD(self):
        self._route()

    def do_POST(self):
        self._discard_body()
        self._message(405, "Method Not Allowed")

    def do_DELETE(self):
        self.do_POST()

    def _discard_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > 0:
            self.rfile.read(length)

    def _route(self, followed=False):
        split = urllib.parse.urlsplit(self.path)
        raw_path = split.path
        if raw_path.startswith("/_moved/"):
            # A redirect target: /_moved/HOPS/original-path-and-query.
            rest = raw_path[len("/_moved/"):]
            hops, _, original = rest.partition("/")
            original = "/" + original + ("?" + split.query if split.query else "")
            if hops == "loop":
                self._redirect_to(302, "loop", original)
                return
            if hops.isdigit() and int(hops) > 1:
                self._redirect_to(302, str(int(hops) - 1), original)
                return
            self.path = original
            self._route(followed=True)
            return
        if raw_path == "/_fault/payload" and self.command in ("GET", "HEAD"):
            self._send(200, ESCAPE_PAYLOAD, "application/octet-stream")
            return
        path = urllib.parse.unquote(raw_path)
        contents = self.host.contents_prefix()
        raw = self.host.raw_prefix()
        if path == contents or path.startswith(contents + "/"):
            self._contents(path[len(contents):], urllib.parse.parse_qs(split.query), followed)
        elif path.startswith(raw + "/"):
            if self.command == "PUT":
                self._discard_body()
                self._message(405, "Method Not Allowed")
                return
            self._raw(path[len(raw):], followed)
        else:
            if self.command == "PUT":
                self._discard_body()
            self._message(404, "Not Found")

    def _auth_failure(self):
        """Answers 401 and returns True when the token is missing or wrong."""
        if self.host.token is None:
            return False
        came, ok = self._token_state()
        if ok:
            return False
        if self.command == "PUT":
            self._discard_body()
        self._message(401, "Bad credentials" if came else "Requires authentication")
        return True

    def _contents(self, rest, query, followed):
        if self._auth_failure():
            return
        ref = query.get("ref", [self.host.branch])[-1]
        segments = split_repo_path(rest)
        if segments is None:
            if self.command == "PUT":
                self._discard_body()
            self._message(404, "Not Found")
            return
        repo_path = "/".join(segments)
        if ref != self.host.branch:
            if self.command == "PUT":
                self._discard_body()
            self._message(404, "No commit found for the ref %s" % ref)
            return
        if self.command == "PUT":
            self._put(segments)
            return
        skip = ("redirect",) if followed else ()
        kinds = [k for k in Fault.KINDS if k not in skip and k != "escape"]
        fault = self.host.faults.take("contents", self.command, repo_path, kinds)
        if fault and fault.kind in ("404", "500", "status", "notjson", "redirect"):
            self._apply_fault(fault, b"", "", repo_path)
            return
        full = self.host.repo_store.local(segments)
        if full is None or not os.path.exists(full) or os.path.islink(full):
            self._message(404, "Not Found")
            return
        if os.path.isdir(full):
            value = [self.host.entry(s) for s in self.host.repo_store.list_dir(segments)]
            escape = self.host.faults.take("contents", self.command, repo_path, ["escape"])
            if escape:
                value.append(self.host.escape_entry(segments, escape))
        else:
            with open(full, "rb") as f:
                data = f.read()
            value = self.host.entry(segments)
            value["content"] = encode_content(data)
            value["encoding"] = "base64"
        body = json.dumps(value, indent=2, ensure_ascii=False).encode("utf-8")
        if fault:
            self._apply_fault(fault, body, "application/json; charset=utf-8", repo_path)
        else:
            self._send(200, body)

    def _raw(self, rest, followed):
        segments = split_repo_path(rest)
        if not segments:
            self._message(404, "Not Found")
            return
        repo_path = "/".join(segments)
        kinds = [k for k in Fault.KINDS if k != "escape" and not (followed and k == "redirect")]
        fault = self.host.faults.take("raw", self.command, repo_path, kinds)
        if fault and fault.kind in ("404", "500", "status", "notjson", "redirect"):
            self._apply_fault(fault, b"", "", repo_path)
            return
        full = self.host.repo_store.local(segments)
        if full is None or not os.path.isfile(full) or os.path.islink(full):
            self._message(404, "Not Found")
            return
        with open(full, "rb") as f:
            data = f.read()
        if fault:
            self._apply_fault(fault, data, "application/octet-stream", repo_path)
        else:
            self._send(200, data, "application/octet-stream")

    def _put(self, segments):
        length = self.headers.get("Content-Length")
        if length is None or not length.isdigit():
            self._message(411, "Length Required")
            self.close_connection = True
            return
        raw_body = self.rfile.read(int(length))
        repo_path = "/".join(segments)
        fault = self.host.faults.take("contents", "PUT", repo_path, ["404", "500", "status", "notjson"])
        if fault:
            self._apply_fault(fault, b"", "", repo_path)
            return
        try:
            body = json.loads(raw_body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            self._message(400, "Problems parsing JSON")
            return
        if not isinstance(body, dict):
            self._message(400, "Problems parsing JSON")
            return
        for member in ("message", "content"):
            if not isinstance(body.get(member), str):
                self._message(422, "Invalid request.\n\n\"%s\" wasn't supplied." % member)
                return
        if not segments:
            self._message(422, "Invalid request.\n\n\"path\" is a folder.")
            return
        try:
            data = base64.b64decode("".join(body["content"].split()), validate=True)
        except ValueError:
            self._message(422, "content is not valid Base64")
            return
        sha = body.get("sha")
        if sha is not None and not isinstance(sha, str):
            self._message(422, "Invalid request.\n\n\"sha\" is not a string.")
            return
        store = self.host.repo_store
        with store.write_lock:
            full = store.local(segments)
            parent_ok = full is not None
            # No segment of the way may be a file, and the target may not be a folder.
            for i in range(1, len(segments)):
                p = store.local(segments[:i])
                if p is None or (os.path.exists(p) and not os.path.isdir(p)):
                    parent_ok = False
            if not parent_ok or (full and os.path.isdir(full)):
                self._message(422, "Invalid request.\n\n\"path\" is not a file path.")
                return
            existed = os.path.isfile(full)
            if existed:
                with open(full, "rb") as f:
                    current = blob_sha(f.read())
                if sha is None or sha == "":
                    self._message(422, "Invalid request.\n\n\"sha\" wasn't supplied.")
                    return
                if sha.strip() != current:
                    self._message(409, "%s does not match %s" % (repo_path, sha))
                    return
            os.makedirs(os.path.dirname(full), exist_ok=True)
            fd, tmp = tempfile.mkstemp(prefix=".put-", dir=os.path.dirname(full))
            try:
                with os.fdopen(fd, "wb") as f:
                    f.write(data)
                os.replace(tmp, full)
            except BaseException:
                if os.path.exists(tmp):
                    os.unlink(tmp)
                raise
            content = self.host.entry(segments)
        commit = hashlib.sha1(("%s\0%s\0%s" % (repo_path, content["sha"], body["message"])).encode()).hexdigest()
        self._json(200 if existed else 201, {
            "content": content,
            "commit": {"sha": commit, "message": body["message"]},
        })


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, host, port=0, tls_context=None, verbose=False):
        self.host = host
        self.verbose = verbose
        self.tls_context = tls_context
        super().__init__((BIND_ADDRESS, port), Handler)
        scheme = "https" if tls_context else "http"
        host.scheme = scheme
        host.base = "%s://%s:%d" % (scheme, BIND_ADDRESS, self.server_address[1])

    def get_request(self):
        sock, addr = super().get_request()
        if self.tls_context:
            # The handshake runs in the handler's thread (on first read), so a bad client
            # cannot hold up the accepting loop.
            sock = self.tls_context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr

    def handle_error(self, request, client_address):
        exc = sys.exc_info()[1]
        if isinstance(exc, (ssl.SSLError, ConnectionError, socket.timeout)):
            return  # a client that gave up or refused our certificate
        super().handle_error(request, client_address)


def make_tls_context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(cert, key)
    return ctx


class FakeGitHost:
    """Runs a server in a background thread: with FakeGitHost(root, ...) as host: host.base_url."""

    def __init__(self, root, token=None, port=0, tls_cert=None, tls_key=None, faults=None,
                 fixed_faults=(), log_path=None, owner="zantro", repo="ZantroReleases", branch="main"):
        fault_set = faults if isinstance(faults, FaultSet) else FaultSet(fixed_faults, faults)
        self.host = Host(root, token, fault_set, log_path, owner, repo, branch)
        ctx = make_tls_context(tls_cert, tls_key) if tls_cert else None
        self.server = Server(self.host, port, ctx)
        self.thread = None

    @property
    def base_url(self):
        return self.host.base

    @property
    def port(self):
        return self.server.server_address[1]

    @property
    def contents_url(self):
        """The repository root of the contents API, ending with "/"."""
        return self.host.base + self.host.contents_prefix() + "/"

    def start(self):
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05},
                                       daemon=True)
        self.thread.start()
        return self

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        if self.thread:
            self.thread.join()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def main(argv=None):
    ap = argparse.ArgumentParser(description="Serves a folder as a Git host's contents API on 127.0.0.1.")
    ap.add_argument("--root", required=True, help="folder served as the repository")
    ap.add_argument("--token", help="bearer token the contents API requires (none: no check)")
    ap.add_argument("--token-file", help="file whose first line is the token (keeps it off the command line)")
    ap.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: a free one)")
    ap.add_argument("--tls-cert", help="certificate (PEM) for https")
    ap.add_argument("--tls-key", help="private key (PEM) for https")
    ap.add_argument("--faults", help="JSON file of faults, re-read when it changes")
    ap.add_argument("--fault", action="append", default=[], metavar="KIND=PATH",
                    help="a fault on a repository path (404, 500, truncate, redirect, notjson, corrupt, "
                         "escape-dotdot, escape-absolute, escape-slash-name, ...)")
    ap.add_argument("--log", help="request log, one JSON line per request")
    ap.add_argument("--owner", default="zantro")
    ap.add_argument("--repo", default="ZantroReleases")
    ap.add_argument("--branch", default="main")
    ap.add_argument("--scratch", action="store_true",
                    help="serve a temporary copy of the root, so that writes leave the served root alone")
    ap.add_argument("--verbose", action="store_true", help="print each request on stderr")
    args = ap.parse_args(argv)

    if bool(args.tls_cert) != bool(args.tls_key):
        ap.error("--tls-cert and --tls-key go together")
    if not os.path.isdir(args.root):
        ap.error("--root '%s' is not a folder" % args.root)
    token = args.token
    if args.token_file:
        with open(args.token_file, "r", encoding="utf-8") as f:
            token = f.readline().strip()
    try:
        fault_list = [parse_fault_option(t) for t in args.fault]
        faults = FaultSet(fault_list, args.faults)
    except (OSError, ValueError) as e:
        ap.error(str(e))

    root = args.root
    scratch = None
    if args.scratch:
        scratch = tempfile.mkdtemp(prefix="fakegit-")
        root = os.path.join(scratch, "repo")
        shutil.copytree(args.root, root, symlinks=True)

    host = Host(root, token, faults, args.log, args.owner, args.repo, args.branch)
    ctx = make_tls_context(args.tls_cert, args.tls_key) if args.tls_cert else None
    server = Server(host, args.port, ctx, args.verbose)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("listening on %s" % host.base, flush=True)
    sys.stderr.write("contents API at %s%s/\n" % (host.base, host.contents_prefix()))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
