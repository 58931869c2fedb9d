#!/usr/bin/python3
"""An SMTP server for tests (aiosmtpd, the Debian package python3-aiosmtpd), on 127.0.0.1.

Each accepted mail is stored as NNNN.eml in --maildir, preceded by "X-Envelope-From:" and one
"X-Envelope-To:" line per recipient. A recipient whose address begins with "refuse" is refused
with "550 5.7.1 Recipient refused by policy". With --user and --password-file, AUTH LOGIN and
PLAIN are offered and that pair is the only one accepted; --allow-plain-auth offers them without TLS.

  smtp_sink.py --maildir D [--mode plain|starttls|implicit] [--tls-cert C --tls-key K]
               [--user U --password-file F] [--allow-plain-auth]

The first line on stdout is "listening on 127.0.0.1:PORT".
"""

import argparse
import itertools
import os
import signal
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

from peer_watch import exit_with_parent

BIND_ADDRESS = "127.0.0.1"


class Handler:
    def __init__(self, maildir):
        self.maildir = maildir
        self.counter = itertools.count(1)
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("refuse"):
            return "550 5.7.1 Recipient refused by policy"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            n = next(self.counter)
        head = "X-Envelope-From: %s\r\n" % envelope.mail_from
        head += "".join("X-Envelope-To: %s\r\n" % r for r in envelope.rcpt_tos)
        if session.authenticated:
            head += "X-Authenticated: yes\r\n"
        path = os.path.join(self.maildir, "%04d.eml" % n)
        with open(path + ".part", "wb") as f:
            f.write(head.encode() + envelope.original_content)
        os.replace(path + ".part", path)
        return "250 Message accepted for delivery"


def free_port():
    with socket.socket() as s:
        s.bind((BIND_ADDRESS, 0))
        return s.getsockname()[1]


def main():
    ap = argparse.ArgumentParser(description="Stores mail sent to 127.0.0.1.")
    ap.add_argument("--maildir", required=True)
    ap.add_argument("--mode", default="plain", choices=["plain", "starttls", "implicit"])
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    ap.add_argument("--user")
    ap.add_argument("--password-file")
    ap.add_argument("--allow-plain-auth", action="store_true")
    args = ap.parse_args()
    exit_with_parent()
    ctx = None
    if args.mode != "plain":
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.minimum_version = ssl.TLSVersion.TLSv1_2
        ctx.load_cert_chain(args.tls_cert, args.tls_key)
    password = None
    if args.password_file:
        with open(args.password_file, "r", encoding="utf-8") as f:
            password = f.readline().rstrip("\n")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
              and auth_data.password.decode() == password)
        return AuthResult(success=ok, handled=False)

    params = {}
    if args.user:
        # With implicit TLS the whole session is encrypted, which the server's own check does not see.
        params.update(authenticator=authenticator,
                      auth_require_tls=not args.allow_plain_auth and args.mode != "implicit")
    if args.mode == "starttls":
        params.update(tls_context=ctx, require_starttls=False)
    port = free_port()
    controller = Controller(Handler(args.maildir), hostname=BIND_ADDRESS, port=port,
                            ssl_context=ctx if args.mode == "implicit" else None, server_hostname="127.0.0.1",
                            **params)
    controller.start()
    signal.signal(signal.SIGTERM, lambda *_: (controller.stop(), sys.exit(0)))
    print("listening on %s:%d" % (BIND_ADDRESS, port), flush=True)
    signal.pause()
    return 0


if __name__ == "__main__":
    sys.exit(main())
