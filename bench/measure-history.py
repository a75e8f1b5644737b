#!/usr/bin/env python3
"""Server CPU per /history request, measured from outside.

Starts BUILD/tarvex-tickerd (the simulation: a made-up month of history at
start, a cycle every 10 s), asks it over one kept connection, and reads the
CPU time of all its threads (/proc/PID/task/*/schedstat, nanoseconds) before
and after each batch:

  - the ticker document, as the reference;
  - 6 markets x 24 h at every point, the same query each time: after the
    first, answered from the server's copy (a new cycle makes it anew once);
  - the same 6 markets in a different order each time: a different query,
    so every answer is made anew (the document, gzip; and plain);
  - the same, at step=300 (a point per five minutes).

  bench/measure-history.py BUILD [REQUESTS]
"""
import glob
import http.client
import itertools
import os
import re
import subprocess
import sys
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
requests = int(sys.argv[2]) if len(sys.argv) > 2 else 300

server = subprocess.Popen([os.path.join(build, "tarvex-tickerd"), "--port", "0", "--seed", "1"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
try:
    banner = server.stdout.readline()
    port = int(re.search(r"127\.0\.0\.1:(\d+)/", banner).group(1))

    def cpu_ns():
        total = 0
        for path in glob.glob(f"/proc/{server.pid}/task/*/schedstat"):
            with open(path) as f:
                total += int(f.read().split()[0])
        return total

    connection = http.client.HTTPConnection("127.0.0.1", port)

    def get(path, gzip=True):
        connection.request("GET", path, headers={"Accept-Encoding": "gzip" if gzip else "identity"})
        reply = connection.getresponse()
        body = reply.read()
        assert reply.status == 200, (reply.status, body[:100])
        return len(body)

    markets = ["okcoin", "okcoin_ltc", "kraken", "kraken_ltc", "binance", "binance_ltc"]
    orders = itertools.cycle(itertools.permutations(markets))

    def batch(label, path_of, gzip=True):
        get(path_of(0), gzip)  # connection warm, first copy made
        before = cpu_ns()
        start = time.monotonic()
        size = 0
        for i in range(requests):
            size = get(path_of(i + 1), gzip)
        cpu = (cpu_ns() - before) / requests / 1e6
        wall = (time.monotonic() - start) / requests * 1e3
        print(f"{label:<58} {cpu:8.3f} ms CPU  {wall:7.3f} ms wall  {size:>9} bytes")

    print(f"tarvex-tickerd, {requests} requests a line, gzip unless said")
    batch("ticker document (the reference)", lambda i: "/get_user_tickers")
    same = "/history?markets=" + ",".join(markets) + "&range=24h"
    batch("6 x 24 h, every point, the same query (server's copy)", lambda i: same)
    batch("6 x 24 h, every point, the same query, plain", lambda i: same, gzip=False)
    batch("6 x 24 h, every point, a new query each time",
          lambda i: "/history?markets=" + ",".join(next(orders)) + "&range=24h")
    batch("6 x 24 h, every point, a new query each time, plain",
          lambda i: "/history?markets=" + ",".join(next(orders)) + "&range=24h", gzip=False)
    batch("6 x 24 h, step=300, a new query each time",
          lambda i: "/history?markets=" + ",".join(next(orders)) + "&range=24h&step=300")
    batch("6 x 30 d, a new query each time",
          lambda i: "/history?markets=" + ",".join(next(orders)) + "&range=30d")
finally:
    server.terminate()
    server.wait()
