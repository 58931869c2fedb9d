#!/usr/bin/python3
"""An FTP server for tests (pyftpdlib, the Debian package python3-pyftpdlib), on 127.0.0.1.

One user with full rights over --root; its password is the first line of --password-file. With
--tls-cert and --tls-key the server offers explicit TLS (AUTH TLS, python3-openssl) and requires it
on the control and the data connections, so a client that stays in the clear is refused.

  ftp_server.py --root D --user U --password-file F [--tls-cert C --tls-key K]

The first line on stdout is "listening on 127.0.0.1:PORT".
"""

import argparse
import logging
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

from peer_watch import exit_with_parent

BIND_ADDRESS = "127.0.0.1"


def main():
    ap = argparse.ArgumentParser(description="Serves a folder over FTP on 127.0.0.1.")
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password-file", required=True)
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    args = ap.parse_args()
    exit_with_parent()
    logging.basicConfig(level=logging.CRITICAL)
    with open(args.password_file, "r", encoding="utf-8") as f:
        password = f.readline().rstrip("\n")

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, password, args.root, perm="elradfmwMT")
    handler = FTPHandler
    if args.tls_cert:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class EarlyTlsDataHandler(TLS_DTPHandler):
            # A client may begin the TLS handshake of a passive data connection as soon as it connects,
            # before its transfer command; the handler would otherwise close such a connection.
            def readable(self):
                return (self._ssl_requested and not self._ssl_established) or super().readable()

        handler = TLS_FTPHandler
        handler.dtp_handler = EarlyTlsDataHandler
        handler.certfile = args.tls_cert
        handler.keyfile = args.tls_key
        handler.tls_control_required = True
        handler.tls_data_required = True
    handler.authorizer = authorizer
    handler.passive_ports = None
    server = FTPServer((BIND_ADDRESS, 0), handler)
    port = server.socket.getsockname()[1]
    signal.signal(signal.SIGTERM, lambda *_: (server.close_all(), sys.exit(0)))
    print("listening on %s:%d" % (BIND_ADDRESS, port), flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
