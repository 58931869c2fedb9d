#!/usr/bin/python3
# The raw side of the host save benchmark: a hand-written service doing the numbered invoice's save the
# plain way, with no code of the system's. It serves POST /save over HTTP/1.1 (kept alive), its body a
# JSON object {"docdate": "2024-03-05", "amount": "100", "customer": 55, "lines": [{"item": "pen",
# "qty": "2", "price": "1.50", "ltotal": "3.00"}, ...]}, and answers {"save": "success", "docno": ...}.
# One save is one transaction: the invoice number from its counter row, the record ids from an id counter
# row, the duplicate check of the number, the header and line inserts and a log row. Each server thread
# keeps one connection of its own (autocommit off). Its tables live in a schema (MariaDB: a database) of
# their own, made by --setup. It speaks to PostgreSQL through psycopg2, or with --mariadb to MariaDB
# through MySQLdb, each the way its users write it: on PostgreSQL a counter is drawn by an update that
# returns the row, on MariaDB the number's row is read for update and then moved, and the id counter is
# moved through LAST_INSERT_ID(expr), whose value comes back with the update's outcome.
#
#   raw_save_service.py [--mariadb] --setup      make (again) the schema qoraw and its tables
#   raw_save_service.py [--mariadb] --port 8099  serve (settings from QO_TEST_PG_* or QO_TEST_MARIADB_*);
#                                                port 0 takes a free one. Prints "listening on
#                                                127.0.0.1:PORT" once it listens
#   raw_save_service.py --client N ROWS C  N saves of ROWS lines from C clients at once against --port;
#                                          prints calls/s and the p50/p99 latency in µs
import http.client
import http.server
import json
import os
import sys
import threading
import time

SCHEMA = "qoraw"
MARIADB = "--mariadb" in sys.argv


def connect():
    if MARIADB:
        import MySQLdb

        return MySQLdb.connect(host=os.environ.get("QO_TEST_MARIADB_HOST", "127.0.0.1"),
                               port=int(os.environ.get("QO_TEST_MARIADB_PORT", "3306")),
                               user=os.environ.get("QO_TEST_MARIADB_USER", "root"),
                               passwd=os.environ.get("QO_TEST_MARIADB_PASSWORD", ""),
                               db=SCHEMA, charset="utf8mb4", autocommit=False)
    import psycopg2

    conn = psycopg2.connect(host=os.environ.get("QO_TEST_PG_HOST", "127.0.0.1"),
                            port=int(os.environ.get("QO_TEST_PG_PORT", "5432")),
                            user=os.environ.get("QO_TEST_PG_USER", "postgres"),
                            password=os.environ.get("QO_TEST_PG_PASSWORD", ""),
                            dbname=os.environ.get("QO_TEST_PG_DB", "postgres"),
                            options="-c search_path=" + SCHEMA)
    conn.autocommit = False
    return conn


def setup():
    if MARIADB:
        import MySQLdb

        conn = MySQLdb.connect(host=os.environ.get("QO_TEST_MARIADB_HOST", "127.0.0.1"),
                               port=int(os.environ.get("QO_TEST_MARIADB_PORT", "3306")),
                               user=os.environ.get("QO_TEST_MARIADB_USER", "root"),
                               passwd=os.environ.get("QO_TEST_MARIADB_PASSWORD", ""), charset="utf8mb4")
        cur = conn.cursor()
        cur.execute("drop database if exists " + SCHEMA)
        cur.execute("create database " + SCHEMA)
        cur.execute("use " + SCHEMA)
    else:
        conn = connect()
        cur = conn.cursor()
        cur.execute("drop schema if exists " + SCHEMA + " cascade")
        cur.execute("create schema " + SCHEMA)
        cur.execute("set search_path to " + SCHEMA)
    cur.execute("create table sequence (transtype varchar(30), fieldname varchar(30), prefix varchar(20), "
                "activesequence char(1), lastno numeric(10), noofdigits numeric(2))")
    cur.execute("insert into sequence values ('sinv', 'docno', 'INV/', 'T', 1, 5)")
    cur.execute("create table idcounter (counterno int primary key, lastnumber bigint)")
    cur.execute("insert into idcounter values (1, 1000000000000)")
    cur.execute("create table sinv (sinvid numeric(16) primary key, docno varchar(20), docdate timestamp, "
                "amount numeric(12,2), customer numeric(16), createdby varchar(50), createdon timestamp)")
    cur.execute("create index sinv_docno on sinv (docno)")
    cur.execute("create table sinvdet (sinvdetid numeric(16) primary key, sinvid numeric(16), "
                "sinvdetrow int, item varchar(50), qty numeric(12,2), price numeric(12,2), "
                "ltotal numeric(12,2))")
    cur.execute("create table sinvhistory (modifieddate timestamp, recordid numeric(16), username varchar(50))")
    cur.execute("create table savelog (calledon timestamp, username varchar(50), structname varchar(30), "
                "recordid numeric(16), serviceresult varchar(20))")
    conn.commit()
    conn.close()


local = threading.local()


# The invoice's number and its first record id (one for the header, one for each line after it).
def draw_pg(cur, lines):
    cur.execute("update sequence set lastno = lastno + 1 where transtype = 'sinv' and fieldname = 'docno' "
                "and activesequence = 'T' returning lastno, prefix, noofdigits")
    lastno, prefix, digits = cur.fetchone()
    docno = prefix + str(int(lastno) - 1).zfill(int(digits))
    cur.execute("update idcounter set lastnumber = lastnumber + %s where counterno = 1 returning lastnumber",
                (lines + 1,))
    return docno, cur.fetchone()[0] - lines


def draw_mariadb(cur, lines):
    where = "where transtype = 'sinv' and fieldname = 'docno' and activesequence = 'T'"
    cur.execute("select lastno, prefix, noofdigits from sequence " + where + " for update")
    lastno, prefix, digits = cur.fetchone()
    cur.execute("update sequence set lastno = lastno + 1 " + where)
    docno = prefix + str(int(lastno)).zfill(int(digits))
    cur.execute("update idcounter set lastnumber = last_insert_id(lastnumber + %s) where counterno = 1",
                (lines + 1,))
    return docno, cur.lastrowid - lines


def save(doc):
    conn = getattr(local, "conn", None)
    if conn is None:
        conn = local.conn = connect()
    lines = doc.get("lines", [])
    cur = conn.cursor()
    try:
        docno, sinvid = draw_mariadb(cur, len(lines)) if MARIADB else draw_pg(cur, len(lines))
        cur.execute("select 1 from sinv where docno = %s", (docno,))
        if cur.fetchone():
            conn.rollback()
            return {"save": "failure", "error": "duplicate number " + docno}
        cur.execute("insert into sinv (sinvid, docno, docdate, amount, customer, createdby, createdon) "
                    "values (%s, %s, %s, %s, %s, 'ann', now())",
                    (sinvid, docno, doc.get("docdate"), doc.get("amount"), doc.get("customer")))
        for row, line in enumerate(lines, 1):
            cur.execute("insert into sinvdet (sinvdetid, sinvid, sinvdetrow, item, qty, price, ltotal) "
                        "values (%s, %s, %s, %s, %s, %s, %s)",
                        (sinvid + row, sinvid, row, line["item"], line["qty"], line["price"], line["ltotal"]))
        cur.execute("insert into sinvhistory values (now(), %s, 'ann')", (sinvid,))
        cur.execute("insert into savelog values (now(), 'ann', 'sinv', %s, 'success')", (sinvid,))
        conn.commit()
        return {"save": "success", "docno": docno}
    except Exception:
        conn.rollback()
        raise


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # the answer's head and body go out at once

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        try:
            answer = json.dumps(save(json.loads(body))).encode()
            status = 200
        except Exception as e:  # the failure goes back to the client
            answer = json.dumps({"save": "failure", "error": str(e)}).encode()
            status = 500
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


def client(port, saves, rows, clients):
    body = json.dumps({"docdate": "2024-03-05", "amount": "100", "customer": 55,
                       "lines": [{"item": "item%d" % i, "qty": "2", "price": "1.50", "ltotal": "3.00"}
                                 for i in range(1, rows + 1)]}).encode()
    latencies = []
    lock = threading.Lock()

    def run(n):
        c = http.client.HTTPConnection("127.0.0.1", port)
        mine = []
        for _ in range(n):
            t = time.perf_counter()
            c.request("POST", "/save", body, {"Content-Type": "application/json"})
            r = c.getresponse()
            answer = r.read()
            if r.status != 200:
                raise SystemExit("save failed: " + answer.decode())
            mine.append(time.perf_counter() - t)
        with lock:
            latencies.extend(mine)

    threads = [threading.Thread(target=run, args=(saves // clients,)) for _ in range(clients)]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    took = time.perf_counter() - start
    latencies.sort()
    p = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1e6
    print("raw save rows=%d clients=%d: %.1f calls/s, p50 %.0f us, p99 %.0f us, p99/p50 %.2f"
          % (rows, clients, len(latencies) / took, p(0.5), p(0.99), p(0.99) / p(0.5)))


def main():
    args = sys.argv[1:]
    port = int(args[args.index("--port") + 1]) if "--port" in args else 8099
    if "--setup" in args:
        setup()
    elif "--client" in args:
        i = args.index("--client")
        client(port, int(args[i + 1]), int(args[i + 2]), int(args[i + 3]))
    else:
        http.server.ThreadingHTTPServer.request_queue_size = 128  # 32 clients connect at once
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        server.daemon_threads = True
        print("listening on 127.0.0.1:%d" % server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
