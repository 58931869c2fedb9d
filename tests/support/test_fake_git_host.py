"""Tests of the fake Git host against the sample repository fixture (standard library only)."""

import base64
import hashlib
import http.client
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import warnings

import fake_git_host as fgh

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "fixtures", "gitrepo")
TOKEN = "s3cret-token"
CONTENTS = "/repos/zantro/ZantroReleases/contents/"
RAW = "/raw/zantro/ZantroReleases/main/"


def git_blob_sha(data):
    return hashlib.sha1(b"blob " + str(len(data)).encode() + b"\0" + data).hexdigest()


def fixture_bytes(path):
    with open(os.path.join(FIXTURE, *path.split("/")), "rb") as f:
        return f.read()


class Client:
    """A bare HTTP client: no redirects followed, every answer kept as it came."""

    def __init__(self, base_url, tls_context=None):
        u = urllib.parse.urlsplit(base_url)
        self.scheme, self.netloc = u.scheme, u.netloc
        self.tls_context = tls_context

    def request(self, method, path, token=None, body=None, headers=None):
        if self.scheme == "https":
            conn = http.client.HTTPSConnection(self.netloc, timeout=10, context=self.tls_context)
        else:
            conn = http.client.HTTPConnection(self.netloc, timeout=10)
        h = dict(headers or {})
        if token is not None:
            h["Authorization"] = "Bearer " + token
        data = None
        if body is not None:
            data = json.dumps(body).encode("utf-8")
            h["Content-Type"] = "application/json"
        try:
            conn.request(method, urllib.parse.quote(path, safe="/?=&%"), body=data, headers=h)
            resp = conn.getresponse()
            try:
                payload = resp.read()
                complete = True
            except http.client.IncompleteRead as e:
                payload, complete = e.partial, False
            return resp.status, dict(resp.getheaders()), payload, complete
        finally:
            conn.close()

    def json(self, method, path, token=TOKEN, body=None):
        status, headers, payload, _ = self.request(method, path, token, body)
        return status, json.loads(payload.decode("utf-8"))


class HostCase(unittest.TestCase):
    """A server on a scratch copy of the fixture: one per class, or one per test for classes that write."""

    fresh_per_test = False

    @classmethod
    def _start(cls, target):
        target.tmp = tempfile.mkdtemp(prefix="fakegit-test-")
        target.root = os.path.join(target.tmp, "repo")
        shutil.copytree(FIXTURE, target.root)
        target.log_path = os.path.join(target.tmp, "requests.log")
        target.faults_path = os.path.join(target.tmp, "faults.json")
        with open(target.faults_path, "w", encoding="utf-8") as f:
            json.dump({"faults": []}, f)
        target.host = fgh.FakeGitHost(target.root, token=TOKEN, faults=target.faults_path,
                                      log_path=target.log_path)
        target.host.start()
        target.client = Client(target.host.base_url)

    @staticmethod
    def _stop(target):
        target.host.stop()
        shutil.rmtree(target.tmp, ignore_errors=True)

    @classmethod
    def setUpClass(cls):
        if not cls.fresh_per_test:
            cls._start(cls)

    @classmethod
    def tearDownClass(cls):
        if not cls.fresh_per_test:
            cls._stop(cls)

    def setUp(self):
        if self.fresh_per_test:
            self._start(self)
        else:
            self.set_faults([])
            open(self.log_path, "w").close()

    def tearDown(self):
        if self.fresh_per_test:
            self._stop(self)

    def set_faults(self, faults):
        with open(self.faults_path, "w", encoding="utf-8") as f:
            json.dump({"faults": faults}, f)
        # The server notices a change by modification time and size; make the time differ for sure.
        st = os.stat(self.faults_path)
        os.utime(self.faults_path, ns=(st.st_atime_ns, st.st_mtime_ns + 1_000_000_000))

    def log_lines(self):
        with open(self.log_path, encoding="utf-8") as f:
            return [json.loads(line) for line in f]


class ListingTest(HostCase):
    def test_root_lists_versions_plugin_and_areas_in_git_order(self):
        status, listing = self.client.json("GET", CONTENTS)
        self.assertEqual(200, status)
        self.assertEqual(["DevReleases", "OfficialReleases", "SamplePlugin", "Version 11.2", "Version 11.3",
                          "Version 11.4"], [e["name"] for e in listing])
        self.assertTrue(all(e["type"] == "dir" and e["download_url"] is None for e in listing))

    def test_root_without_trailing_slash_is_the_same_listing(self):
        _, a = self.client.json("GET", CONTENTS)
        _, b = self.client.json("GET", CONTENTS.rstrip("/"))
        self.assertEqual(a, b)

    def test_release_folders_come_in_byte_order_not_numeric(self):
        _, listing = self.client.json("GET", CONTENTS + "Version 11.3")
        self.assertEqual(["Release1", "Release10", "Release2", "Release3"], [e["name"] for e in listing])
        self.assertEqual("Version 11.3/Release10", listing[1]["path"])

    def test_entry_members_of_a_file(self):
        _, listing = self.client.json("GET", CONTENTS + "Version 11.3/Release1/ZantroWeb/Webcodes/images")
        self.assertEqual(1, len(listing))
        e = listing[0]
        data = fixture_bytes("Version 11.3/Release1/ZantroWeb/Webcodes/images/logo.png")
        base = self.host.base_url
        path = "Version 11.3/Release1/ZantroWeb/Webcodes/images/logo.png"
        qpath = "Version%2011.3/Release1/ZantroWeb/Webcodes/images/logo.png"
        self.assertEqual("logo.png", e["name"])
        self.assertEqual(path, e["path"])
        self.assertEqual("file", e["type"])
        self.assertEqual(len(data), e["size"])
        self.assertEqual(git_blob_sha(data), e["sha"])
        self.assertEqual(base + CONTENTS + qpath + "?ref=main", e["url"])
        self.assertEqual(base + RAW + qpath, e["download_url"])
        self.assertEqual(base + "/repos/zantro/ZantroReleases/git/blobs/" + e["sha"], e["git_url"])
        self.assertEqual(base + "/zantro/ZantroReleases/blob/main/" + qpath, e["html_url"])
        self.assertEqual({"self": e["url"], "git": e["git_url"], "html": e["html_url"]}, e["_links"])

    def test_directory_sha_is_the_git_tree_id(self):
        # A folder holding one file: tree = "100644 name\0" + 20-byte blob id.
        _, listing = self.client.json("GET", CONTENTS + "Version 11.3/Release1/ZantroWeb/Webcodes")
        images = [e for e in listing if e["name"] == "images"][0]
        data = fixture_bytes("Version 11.3/Release1/ZantroWeb/Webcodes/images/logo.png")
        body = b"100644 logo.png\0" + bytes.fromhex(git_blob_sha(data))
        expected = hashlib.sha1(b"tree " + str(len(body)).encode() + b"\0" + body).hexdigest()
        self.assertEqual(expected, images["sha"])
        self.assertEqual(0, images["size"])
        self.assertIn("/git/trees/", images["git_url"])

    def test_folder_with_blank_in_name_and_percent_escapes(self):
        status, listing = self.client.json("GET", CONTENTS + "Version 11.4/Release1/ZantroWeb/ZantroStructures")
        self.assertEqual(200, status)
        self.assertEqual(["mariadb", "ms sql", "postgre"], [e["name"] for e in listing])
        self.assertTrue(listing[1]["url"].endswith("/ZantroStructures/ms%20sql?ref=main"))

    def test_ref_query_of_the_branch_is_accepted_and_another_is_not(self):
        status, _ = self.client.json("GET", CONTENTS + "SamplePlugin?ref=main")
        self.assertEqual(200, status)
        status, body = self.client.json("GET", CONTENTS + "SamplePlugin?ref=other")
        self.assertEqual(404, status)
        self.assertIn("other", body["message"])

    def test_missing_path_and_escaping_path_are_not_found(self):
        for path in ("Version 9.9", "Version 11.3/../../etc", "SamplePlugin/%2e%2e/SamplePlugin"):
            with self.subTest(path=path):
                status, body = self.client.json("GET", CONTENTS + path)
                self.assertEqual(404, status)
                self.assertEqual("Not Found", body["message"])

    def test_other_repository_is_not_found(self):
        status, _ = self.client.json("GET", "/repos/zantro/Other/contents/")
        self.assertEqual(404, status)

    def test_plugin_listing_holds_files_and_folders(self):
        _, listing = self.client.json("GET", CONTENTS + "SamplePlugin")
        self.assertEqual([("Scripts", "dir"), ("Structures", "dir"), ("VYK Services", "dir"), ("Webfiles", "dir"),
                          ("pluginreadme.txt", "file")], [(e["name"], e["type"]) for e in listing])


class ContentTest(HostCase):
    def test_file_object_has_base64_content_in_60_character_lines(self):
        path = "Version 11.3/Release1/ZantroVYK/VYKAPI/VYKApi.bin"
        status, obj = self.client.json("GET", CONTENTS + path)
        self.assertEqual(200, status)
        data = fixture_bytes(path)
        self.assertEqual("base64", obj["encoding"])
        self.assertEqual("file", obj["type"])
        lines = obj["content"].split("\n")
        self.assertEqual("", lines[-1])  # ends with a line feed
        self.assertTrue(all(len(line) == 60 for line in lines[:-2]))
        self.assertTrue(0 < len(lines[-2]) <= 60)
        self.assertEqual(data, base64.b64decode(obj["content"]))
        self.assertEqual(git_blob_sha(data), obj["sha"])

    def test_raw_download_is_byte_exact_and_needs_no_token(self):
        for path in ("Version 11.3/Release1/ZantroVYK/VYKAPI/VYKApi.bin",
                     "Version 11.3/Release1/ZantroWeb/ZantroStructures/postgre/01_tables.sql",
                     "Version 11.3/Release2/ZantroWeb/ZantroStructures/postgre/03_ansi_text.sql",
                     "SamplePlugin/VYK Services/OrderClient/bin/orderclient.bin"):
            with self.subTest(path=path):
                status, headers, payload, complete = self.client.request("GET", RAW + path)
                self.assertEqual(200, status)
                self.assertTrue(complete)
                self.assertEqual(fixture_bytes(path), payload)
                self.assertEqual(str(len(payload)), headers["Content-Length"])

    def test_download_url_of_a_listing_fetches_the_file(self):
        _, listing = self.client.json("GET", CONTENTS + "SamplePlugin/VYK Services/OrderClient/bin")
        url = urllib.parse.urlsplit(listing[0]["download_url"])
        status, _, payload, _ = self.client.request("GET", urllib.parse.unquote(url.path))
        self.assertEqual(200, status)
        self.assertEqual(listing[0]["size"], len(payload))
        self.assertEqual(listing[0]["sha"], git_blob_sha(payload))

    def test_raw_of_a_folder_is_not_found(self):
        status, _, _, _ = self.client.request("GET", RAW + "SamplePlugin/Scripts")
        self.assertEqual(404, status)


class TokenTest(HostCase):
    fresh_per_test = True
    def test_missing_empty_and_wrong_tokens_get_401(self):
        cases = [
            (None, "Requires authentication"),
            ("", "Requires authentication"),  # "Bearer " alone
            ("wrong", "Bad credentials"),
        ]
        for token, message in cases:
            with self.subTest(token=token):
                status, body = self.client.json("GET", CONTENTS, token=token)
                self.assertEqual(401, status)
                self.assertEqual(message, body["message"])

    def test_other_scheme_is_not_a_bearer_token(self):
        status, _, _, _ = self.client.request("GET", CONTENTS, headers={"Authorization": "token " + TOKEN})
        self.assertEqual(401, status)

    def test_put_needs_the_token(self):
        body = {"message": "Moving file", "content": base64.b64encode(b"x").decode()}
        status, _ = self.client.json("PUT", CONTENTS + "OfficialReleases/new.txt", token="wrong", body=body)
        self.assertEqual(401, status)
        self.assertFalse(os.path.exists(os.path.join(self.root, "OfficialReleases", "new.txt")))

    def test_log_records_whether_a_token_came_but_never_the_token(self):
        self.client.json("GET", CONTENTS + "Version 11.3", token=TOKEN)
        self.client.json("GET", CONTENTS, token=None)
        self.client.request("GET", RAW + "SamplePlugin/pluginreadme.txt")
        lines = self.log_lines()
        self.assertEqual([("GET", "/repos/zantro/ZantroReleases/contents/Version 11.3", True, 200),
                          ("GET", "/repos/zantro/ZantroReleases/contents/", False, 401),
                          ("GET", "/raw/zantro/ZantroReleases/main/SamplePlugin/pluginreadme.txt", False, 200)],
                         [(l["method"], l["path"], l["token"], l["status"]) for l in lines])
        with open(self.log_path, encoding="utf-8") as f:
            self.assertNotIn(TOKEN, f.read())


class PutTest(HostCase):
    fresh_per_test = True
    DEST = "OfficialReleases/Patches/Version 11.3/Release4/ZantroWeb/Webcodes/index.html"
    SRC = "DevReleases/Patches/Version 11.3/Release4/ZantroWeb/Webcodes/index.html"

    def put(self, path, data, sha=None, message="Moving file"):
        body = {"message": message, "content": base64.b64encode(data).decode()}
        if sha is not None:
            body["sha"] = sha
        return self.client.json("PUT", CONTENTS + path, body=body)

    def test_update_with_the_current_sha_replaces_the_file(self):
        _, current = self.client.json("GET", CONTENTS + self.DEST)
        new = fixture_bytes(self.SRC)
        status, answer = self.put(self.DEST, new, current["sha"])
        self.assertEqual(200, status)
        self.assertEqual(git_blob_sha(new), answer["content"]["sha"])
        self.assertEqual("Moving file", answer["commit"]["message"])
        with open(os.path.join(self.root, *self.DEST.split("/")), "rb") as f:
            self.assertEqual(new, f.read())
        _, again = self.client.json("GET", CONTENTS + self.DEST)
        self.assertEqual(new, base64.b64decode(again["content"]))

    def test_update_with_a_stale_sha_is_409_and_changes_nothing(self):
        before = fixture_bytes(self.DEST)
        _, src = self.client.json("GET", CONTENTS + self.SRC)
        status, answer = self.put(self.DEST, b"other", src["sha"])
        self.assertEqual(409, status)
        self.assertIn("does not match", answer["message"])
        with open(os.path.join(self.root, *self.DEST.split("/")), "rb") as f:
            self.assertEqual(before, f.read())

    def test_update_without_sha_is_422(self):
        status, answer = self.put(self.DEST, b"other")
        self.assertEqual(422, status)
        self.assertIn('"sha" wasn\'t supplied', answer["message"])

    def test_new_file_is_created_with_its_folders_whatever_sha_came(self):
        path = "OfficialReleases/Patches/Version 11.3/Release4/ZantroVYK/VYKAPI/VYKApi.bin"
        data = fixture_bytes("DevReleases/Patches/Version 11.3/Release4/ZantroVYK/VYKAPI/VYKApi.bin")
        status, answer = self.put(path, data, git_blob_sha(data))
        self.assertEqual(201, status)
        self.assertEqual(path, answer["content"]["path"])
        status, _, payload, _ = self.client.request("GET", RAW + path)
        self.assertEqual((200, data), (status, payload))

    def test_content_with_line_feeds_is_accepted(self):
        data = bytes(range(256))
        status, _ = self.client.json("PUT", CONTENTS + "OfficialReleases/wrapped.bin",
                                     body={"message": "m", "content": fgh.encode_content(data)})
        self.assertEqual(201, status)
        self.assertEqual(data, self.client.request("GET", RAW + "OfficialReleases/wrapped.bin")[2])

    def test_bad_bodies_are_refused(self):
        cases = [
            ({"content": "eA=="}, 422),  # no message
            ({"message": "m"}, 422),  # no content
            ({"message": "m", "content": "not base64!"}, 422),
        ]
        for body, code in cases:
            with self.subTest(body=body):
                status, _ = self.client.json("PUT", CONTENTS + "OfficialReleases/x.txt", body=body)
                self.assertEqual(code, status)
        self.assertFalse(os.path.exists(os.path.join(self.root, "OfficialReleases", "x.txt")))

    def test_put_on_a_folder_or_outside_the_tree_is_refused(self):
        status, _ = self.put("OfficialReleases/Patches", b"x")
        self.assertEqual(422, status)
        status, _ = self.put("OfficialReleases/../../outside.txt", b"x")
        self.assertEqual(404, status)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "outside.txt")))


class FaultTest(HostCase):
    REL = "Version 11.3/Release2"
    FILE = "Version 11.3/Release1/ZantroVYK/VYKAPI/VYKApi.bin"

    def test_status_faults_on_a_folder(self):
        for kind, code in (("404", 404), ("500", 500)):
            with self.subTest(kind=kind):
                self.set_faults([{"kind": kind, "path": self.REL}])
                status, _ = self.client.json("GET", CONTENTS + self.REL)
                self.assertEqual(code, status)
                # Other folders are untouched.
                status, _ = self.client.json("GET", CONTENTS + "Version 11.3/Release1")
                self.assertEqual(200, status)

    def test_status_fault_on_a_file_download_only(self):
        self.set_faults([{"kind": "500", "path": self.FILE, "on": "raw"}])
        self.assertEqual(500, self.client.request("GET", RAW + self.FILE)[0])
        self.assertEqual(200, self.client.json("GET", CONTENTS + self.FILE)[0])

    def test_fault_with_times_clears_after_that_many_requests(self):
        self.set_faults([{"kind": "500", "path": self.FILE, "on": "raw", "times": 2}])
        codes = [self.client.request("GET", RAW + self.FILE)[0] for _ in range(3)]
        self.assertEqual([500, 500, 200], codes)

    def test_truncated_body_is_shorter_than_its_content_length(self):
        self.set_faults([{"kind": "truncate", "path": self.FILE}])
        status, headers, payload, complete = self.client.request("GET", RAW + self.FILE)
        data = fixture_bytes(self.FILE)
        self.assertEqual(200, status)
        self.assertEqual(str(len(data)), headers["Content-Length"])
        self.assertFalse(complete)
        self.assertEqual(data[:len(data) // 2], payload)

    def test_truncated_listing_is_not_whole_json(self):
        self.set_faults([{"kind": "truncate", "path": self.REL, "bytes": 10}])
        _, _, payload, complete = self.client.request("GET", CONTENTS + self.REL, token=TOKEN)
        self.assertFalse(complete)
        self.assertEqual(10, len(payload))

    def test_corrupt_body_keeps_its_length_but_not_its_sha(self):
        self.set_faults([{"kind": "corrupt", "path": self.FILE, "on": "raw"}])
        _, _, payload, complete = self.client.request("GET", RAW + self.FILE)
        data = fixture_bytes(self.FILE)
        self.assertTrue(complete)
        self.assertEqual(len(data), len(payload))
        self.assertNotEqual(git_blob_sha(data), git_blob_sha(payload))

    def test_redirect_goes_to_the_same_host_and_then_serves_the_answer(self):
        self.set_faults([{"kind": "redirect", "path": self.REL, "hops": 2}])
        status, headers, _, _ = self.client.request("GET", CONTENTS + self.REL + "?ref=main", token=TOKEN)
        self.assertEqual(302, status)
        hop = urllib.parse.urlsplit(headers["Location"])
        self.assertEqual(urllib.parse.urlsplit(self.host.base_url).netloc, hop.netloc)
        status, headers, _, _ = self.client.request("GET", hop.path + "?" + hop.query, token=TOKEN)
        self.assertEqual(302, status)
        hop = urllib.parse.urlsplit(headers["Location"])
        status, headers, payload, _ = self.client.request("GET", hop.path + "?" + hop.query, token=TOKEN)
        self.assertEqual(200, status)
        self.assertEqual("ZantroWeb", json.loads(payload)[0]["name"])

    def test_redirect_loop_never_ends(self):
        self.set_faults([{"kind": "redirect", "path": self.FILE, "loop": True, "on": "raw"}])
        path = RAW + self.FILE
        for _ in range(20):
            status, headers, _, _ = self.client.request("GET", path)
            self.assertEqual(302, status)
            path = urllib.parse.urlsplit(headers["Location"]).path
            path = urllib.parse.unquote(path)

    def test_not_json_body(self):
        self.set_faults([{"kind": "notjson", "path": self.REL}])
        status, headers, payload, _ = self.client.request("GET", CONTENTS + self.REL, token=TOKEN)
        self.assertEqual(200, status)
        self.assertTrue(headers["Content-Type"].startswith("text/html"))
        with self.assertRaises(ValueError):
            json.loads(payload)

    def test_escaping_entries_are_added_to_the_listing(self):
        cases = [
            ("dotdot", "..", self.REL + "/.."),
            ("dotdot-path", "evil.txt", self.REL + "/../evil.txt"),
            ("absolute", "evil.txt", "/tmp/evil.txt"),
            ("slash-name", "a/b", self.REL + "/a/b"),
            ("backslash-name", "a\\b", self.REL + "/a\\b"),
            ("drive", "evil.txt", "C:/evil.txt"),
        ]
        for entry, name, path in cases:
            with self.subTest(entry=entry):
                self.set_faults([{"kind": "escape", "path": self.REL, "entry": entry}])
                status, listing = self.client.json("GET", CONTENTS + self.REL)
                self.assertEqual(200, status)
                self.assertEqual("ZantroWeb", listing[0]["name"])
                self.assertEqual((name, path, "file"), (listing[-1]["name"], listing[-1]["path"],
                                                        listing[-1]["type"]))
                # Its download works, so a client that fetches it has not been stopped by the server.
                url = urllib.parse.urlsplit(listing[-1]["download_url"])
                status, _, payload, _ = self.client.request("GET", url.path)
                self.assertEqual(200, status)
                self.assertEqual(listing[-1]["size"], len(payload))

    def test_escaping_folder_entry(self):
        self.set_faults([{"kind": "escape", "path": "SamplePlugin", "entry": "dotdot", "entry_type": "dir"}])
        _, listing = self.client.json("GET", CONTENTS + "SamplePlugin")
        self.assertEqual(("..", "dir", None), (listing[-1]["name"], listing[-1]["type"],
                                               listing[-1]["download_url"]))

    def test_put_fault(self):
        self.set_faults([{"kind": "500", "path": "OfficialReleases/y.txt", "method": "PUT"}])
        status, _ = self.client.json("PUT", CONTENTS + "OfficialReleases/y.txt",
                                     body={"message": "m", "content": "eA=="})
        self.assertEqual(500, status)
        self.assertFalse(os.path.exists(os.path.join(self.root, "OfficialReleases", "y.txt")))

    def test_faults_are_logged(self):
        self.set_faults([{"kind": "404", "path": self.REL}])
        self.client.json("GET", CONTENTS + self.REL)
        self.assertEqual(("404", 404), (self.log_lines()[-1]["fault"], self.log_lines()[-1]["status"]))

    def test_bad_faults_are_refused(self):
        for fault in ({"kind": "explode", "path": "x"}, {"kind": "404", "path": "../x"},
                     {"kind": "404", "path": "x", "on": "sometimes"}):
            with self.subTest(fault=fault):
                with self.assertRaises(ValueError):
                    fgh.Fault(fault)


def make_self_signed(folder):
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    return cert, key


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed to make a test certificate")
class StandAloneTest(unittest.TestCase):
    """The script as a separate process: listening line, options, TLS."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="fakegit-cli-")
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            p.terminate()
            p.wait(timeout=10)
            p.stdout.close()
            p.stderr.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def launch(self, *args):
        p = subprocess.Popen([sys.executable, os.path.join(HERE, "fake_git_host.py"), "--root", FIXTURE] + list(args),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.procs.append(p)
        line = p.stdout.readline().strip()
        self.assertRegex(line, r"^listening on https?://127\.0\.0\.1:\d+$")
        return line[len("listening on "):]

    def test_tls_with_token_faults_and_log(self):
        cert, key = make_self_signed(self.tmp)
        log = os.path.join(self.tmp, "log.jsonl")
        faults = os.path.join(self.tmp, "faults.json")
        with open(faults, "w") as f:
            json.dump([{"kind": "500", "path": "Version 11.4"}], f)
        base = self.launch("--token", TOKEN, "--tls-cert", cert, "--tls-key", key, "--faults", faults,
                           "--log", log, "--fault", "escape-slash-name=SamplePlugin", "--scratch")
        self.assertTrue(base.startswith("https://127.0.0.1:"))
        ctx = ssl.create_default_context(cafile=cert)
        client = Client(base, ctx)
        status, listing = client.json("GET", CONTENTS)
        self.assertEqual(200, status)
        self.assertTrue(listing[0]["url"].startswith("https://127.0.0.1:"))
        self.assertEqual(500, client.json("GET", CONTENTS + "Version 11.4")[0])
        self.assertEqual("a/b", client.json("GET", CONTENTS + "SamplePlugin")[1][-1]["name"])
        self.assertEqual(401, client.json("GET", CONTENTS, token="nope")[0])
        # An unverified peer (no CA) is refused by a verifying client.
        with self.assertRaises(ssl.SSLError):
            Client(base, ssl.create_default_context()).request("GET", CONTENTS)
        # TLS below 1.2 is not offered.
        old = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        old.load_verify_locations(cert)
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                old.minimum_version = ssl.TLSVersion.TLSv1
                old.maximum_version = ssl.TLSVersion.TLSv1_1
        except (ValueError, ssl.SSLError):
            old = None
        if old is not None:
            with self.assertRaises((ssl.SSLError, ConnectionError)):
                Client(base, old).request("GET", CONTENTS)
        # A write lands in the scratch copy, never in the fixture.
        status, _ = client.json("PUT", CONTENTS + "OfficialReleases/scratch.txt",
                                body={"message": "m", "content": "eA=="})
        self.assertEqual(201, status)
        self.assertFalse(os.path.exists(os.path.join(FIXTURE, "OfficialReleases", "scratch.txt")))
        for _ in range(50):
            with open(log) as f:
                records = [json.loads(x) for x in f]
            if len(records) >= 5:
                break
            time.sleep(0.1)
        self.assertEqual([True, True, True, True, True], [r["token"] for r in records][:5])
        self.assertEqual([True, True, True, False, True], [r["token_ok"] for r in records][:5])

    def test_fixed_port_and_bad_options(self):
        import socket
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
        s.close()
        base = self.launch("--port", str(port))
        self.assertEqual("http://127.0.0.1:%d" % port, base)
        status, _ = Client(base).json("GET", CONTENTS, token=None)  # no token set: no check
        self.assertEqual(200, status)
        bad = subprocess.run([sys.executable, os.path.join(HERE, "fake_git_host.py"), "--root", FIXTURE,
                              "--fault", "explode=x"], capture_output=True, text=True, timeout=30)
        self.assertNotEqual(0, bad.returncode)
        self.assertIn("unknown fault kind", bad.stderr)


class FixtureTest(unittest.TestCase):
    """What the installer's tests rely on in the sample repository."""

    def test_every_structures_folder_has_both_database_kinds_with_order_markers(self):
        for release in ("Version 11.3/Release1", "Version 11.3/Release2", "Version 11.4/Release1"):
            for kind in ("postgre", "mariadb"):
                folder = os.path.join(FIXTURE, *release.split("/"), "ZantroWeb", "ZantroStructures", kind)
                with self.subTest(release=release, kind=kind):
                    names = os.listdir(folder)
                    self.assertIn("Before_import_Script.sql", names)
                    self.assertIn("After_import_Script.sql", names)
                    for n in names:
                        if n.endswith(".sql"):
                            self.assertIn(b"qo_install_marker", fixture_bytes(
                                "%s/ZantroWeb/ZantroStructures/%s/%s" % (release, kind, n)))

    def test_compressed_forms_are_size_prefixed_zlib(self):
        import struct
        import zlib
        data = fixture_bytes("Version 11.3/Release1/ZantroWeb/ZantroStructures/postgre/c__inv.trn")
        size = struct.unpack("<i", data[:4])[0]
        self.assertEqual(b"\x78\x9c", data[4:6])
        text = zlib.decompress(data[4:])
        self.assertEqual(size, len(text))
        self.assertTrue(text.startswith(b"<?xml"))

    def test_encodings_and_line_ends_are_kept(self):
        self.assertTrue(fixture_bytes(
            "Version 11.3/Release1/ZantroWeb/ZantroStructures/postgre/01_tables.sql").startswith(b"\xef\xbb\xbf"))
        ansi = fixture_bytes("Version 11.3/Release2/ZantroWeb/ZantroStructures/postgre/03_ansi_text.sql")
        self.assertIn("Düsseldorf".encode("cp1252"), ansi)
        self.assertIn(b"\r\n", fixture_bytes("Version 11.3/Release1/ZantroWeb/Webcodes/web.config"))
        self.assertEqual(bytes(range(256)), fixture_bytes("Version 11.3/Release1/ZantroVYK/VYKAPI/VYKApi.bin")[:256])


if __name__ == "__main__":
    unittest.main()
