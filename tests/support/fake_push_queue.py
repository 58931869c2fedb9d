#!/usr/bin/env python3
"""A stand-in for the message-queue push service's push-to-queue endpoint, for tests and benchmarks.

Every POST is answered 200 with {"status":"queued"} and recorded as one JSON line in the log file:
{"path", "accept", "content_type", "body"} (the body as received, decoded as UTF-8). Faults come
from a file of lines, re-read on every request: the first line is taken and removed, "500" answers
500, "drop" closes the connection without an answer. Only 127.0.0.1 is ever bound.

The service keeps a virtual clock of milliseconds, 0 at the start, that only a control request moves: a
POST to "/clock" whose body is a number of milliseconds advances it, and every queued message whose
"timespandelay" has passed since it arrived (by the clock) is then delivered as the queue service does it:
the queue data's "payload" as compact JSON, by its "method" to its "url", Content-Type application/json.
The answer is {"clock": <ms>, "delivered": [{"url", "status"}...]}; control requests are not logged.
Run without TLS, the service serves as a recording scripts API as well.

With --send-key-file, POSTs to "/fcm/send" are push-notification sends instead: the Authorization header
must be "key=" followed by the file's text (else 401), the Content-Type "application/json" and the body
compact JSON whose members come in the documented order (else 400 with the reason). The log line also
holds "authorized" and "problem". The answer is {"success": <device ids>, "failure": 0}, or what a fault
line asks: "counts S F" answers {"success": S, "failure": F}, "text" a body that is not JSON, "500" 500.

  python3 fake_push_queue.py --log L [--port N] [--tls-cert C --tls-key K] [--faults F]
                             [--send-key-file K]

The first line on stdout is "listening on http(s)://127.0.0.1:PORT".
"""

import argparse
import http.server
import json
import os
import signal
import socket
import ssl
import sys
import threading
import urllib.error
import urllib.request

from peer_watch import exit_with_parent

BIND_ADDRESS = "127.0.0.1"
LOCK = threading.Lock()
# Deliveries go straight to their address, whatever proxy the environment names.
DIRECT = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def take_fault(path):
    if not path or not os.path.exists(path):
        return None
    with LOCK:
        with open(path, "r", encoding="utf-8") as f:
            lines = [l.strip() for l in f if l.strip()]
        if not lines:
            return None
        with open(path, "w", encoding="utf-8") as f:
            f.write("".join(l + "\n" for l in lines[1:]))
        return lines[0]


def send_problem(body):
    """What is wrong with a push send's body, or None."""
    try:
        text = body.decode("utf-8")
        doc = json.loads(text, object_pairs_hook=list)
    except (UnicodeDecodeError, ValueError) as e:
        return "not UTF-8 JSON: %s" % e
    if json.dumps(json.loads(text), separators=(",", ":"), ensure_ascii=False) != text:
        return "not compact"
    keys = [k for k, _ in doc]
    if keys not in (["to", "content_available", "data"], ["registration_ids", "content_available", "data"]):
        return "root keys %s" % keys
    root = dict(doc)
    if root["content_available"] is not True:
        return "content_available is not true"
    data = root["data"]
    data_keys = [k for k, _ in data]
    if data_keys not in (["notify_title", "notify_body", "project_details"],
                         ["notify_title", "notify_body", "msg_onclick", "project_details"]):
        return "data keys %s" % data_keys
    data = dict(data)
    if [k for k, _ in data["project_details"]] != ["projectname"]:
        return "project_details keys"
    if "msg_onclick" in data and [k for k, _ in data["msg_onclick"]] not in ([], ["type", "value"]):
        return "msg_onclick keys"
    return None


def device_count(body):
    root = json.loads(body.decode("utf-8"))
    if "to" in root:
        return 1 if root["to"] else 0
    return len(root["registration_ids"])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        fault = take_fault(self.server.faults)
        if fault == "drop":
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        if self.server.send_key is not None and self.path == "/fcm/send":
            self.push_send(body, fault)
            return
        if self.path == "/clock":
            self.advance_clock(body)
            return
        with LOCK:
            with open(self.server.log, "a", encoding="utf-8") as f:
                f.write(json.dumps({"path": self.path, "accept": self.headers.get("Accept"),
                                    "content_type": self.headers.get("Content-Type"),
                                    "body": body.decode("utf-8", "replace")}) + "\n")
        status, answer = (500, b'{"error":"queue unavailable"}') if fault == "500" else (200, b'{"status":"queued"}')
        if status == 200:
            self.server.queue(body)
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def advance_clock(self, body):
        try:
            step = int(body.decode("ascii").strip() or "0")
        except ValueError:
            step = -1
        if step < 0:
            self.answer(400, b"the body is not a number of milliseconds")
            return
        delivered = self.server.advance(step)
        self.answer(200, json.dumps({"clock": self.server.clock, "delivered": delivered}).encode())

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def push_send(self, body, fault):
        authorized = self.headers.get("Authorization") == "key=" + self.server.send_key
        problem = None
        if self.headers.get("Content-Type") != "application/json":
            problem = "content type %s" % self.headers.get("Content-Type")
        else:
            problem = send_problem(body)
        with LOCK:
            with open(self.server.log, "a", encoding="utf-8") as f:
                f.write(json.dumps({"path": self.path, "accept": self.headers.get("Accept"),
                                    "content_type": self.headers.get("Content-Type"),
                                    "body": body.decode("utf-8", "replace"), "authorized": authorized,
                                    "problem": problem or ""}) + "\n")
        if not authorized:
            status, answer = 401, b"Unauthorized"
        elif problem:
            status, answer = 400, problem.encode()
        elif fault == "500":
            status, answer = 500, b"Internal Server Error"
        elif fault == "text":
            status, answer = 200, b"not a JSON answer"
        elif fault and fault.startswith("counts "):
            _, sent, missed = fault.split()
            status, answer = 200, ('{"multicast_id":1,"success":%d,"failure":%d}' % (int(sent), int(missed))).encode()
        else:
            status, answer = 200, ('{"multicast_id":1,"success":%d,"failure":0}' % device_count(body)).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json" if status == 200 else "text/plain")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, log, faults, tls_context, send_key=None):
        self.log, self.faults, self.tls_context, self.send_key = log, faults, tls_context, send_key
        self.clock, self.pending = 0, []  # pending: [due, arrival number, queue data]
        super().__init__((BIND_ADDRESS, port), Handler)

    def queue(self, body):
        """Keeps a queue envelope's message until its delay has passed."""
        try:
            envelope = json.loads(body.decode("utf-8"))
            data = json.loads(envelope["queuedata"])
            delay = int(envelope["timespandelay"])
        except (UnicodeDecodeError, ValueError, KeyError, TypeError):
            return
        with LOCK:
            self.pending.append([self.clock + delay, len(self.pending), data])

    def advance(self, step):
        with LOCK:
            self.clock += step
            due = sorted((p for p in self.pending if p[0] <= self.clock), key=lambda p: (p[0], p[1]))
            self.pending = [p for p in self.pending if p[0] > self.clock]
        delivered = []
        for _, _, data in due:
            payload = json.dumps(data.get("payload"), separators=(",", ":"), ensure_ascii=False).encode()
            request = urllib.request.Request(data.get("url", ""), data=payload, method=data.get("method", "POST"),
                                             headers={"Content-Type": "application/json"})
            try:
                with DIRECT.open(request, timeout=10) as r:
                    status = r.status
            except urllib.error.HTTPError as e:
                status = e.code
            except (urllib.error.URLError, ValueError, OSError):
                status = 0
            delivered.append({"url": data.get("url", ""), "status": status})
        return delivered

    def get_request(self):
        sock, addr = super().get_request()
        if self.tls_context:
            sock = self.tls_context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr

    def handle_error(self, request, client_address):
        if isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError, socket.timeout)):
            return
        super().handle_error(request, client_address)


def main():
    ap = argparse.ArgumentParser(description="Records push-to-queue requests on 127.0.0.1.")
    ap.add_argument("--log", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    ap.add_argument("--faults")
    ap.add_argument("--send-key-file")
    args = ap.parse_args()
    exit_with_parent()
    ctx = None
    if args.tls_cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.minimum_version = ssl.TLSVersion.TLSv1_2
        ctx.load_cert_chain(args.tls_cert, args.tls_key)
    send_key = None
    if args.send_key_file:
        with open(args.send_key_file, "r", encoding="utf-8") as f:
            send_key = f.read().strip()
    server = Server(args.port, args.log, args.faults, ctx, send_key)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("listening on %s://%s:%d" % ("https" if ctx else "http", BIND_ADDRESS, server.server_address[1]),
          flush=True)
    try:
        server.serve_forever()
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
