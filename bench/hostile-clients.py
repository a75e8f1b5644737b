#!/usr/bin/env python3
"""Misbehaving HTTP clients for measuring the ticker server on loopback.

  hostile-clients.py idle PORT COUNT SECONDS       connect, send nothing
  hostile-clients.py slowloris PORT COUNT SECONDS  a header line per second per
                                                   connection, never the blank
                                                   line; reconnect when cut
  hostile-clients.py endless PORT SECONDS          one header that never ends,
                                                   as fast as the server reads

Prints one summary line when done.
"""
import socket
import sys
import time

REQUEST_LINE = b"GET /get_user_tickers HTTP/1.1\r\nHost: 127.0.0.1\r\n"


def connect(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(2)
    try:
        s.connect(("127.0.0.1", port))
    except OSError:
        s.close()
        return None
    s.setblocking(False)
    return s


def crowd(mode, port, count, seconds):
    socks = [connect(port) for _ in range(count)]
    started = [False] * count
    opened = sum(1 for s in socks if s)
    cut = 0
    first_cut = None
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        for i, s in enumerate(socks):
            if s is None:
                if mode == "slowloris":
                    socks[i] = connect(port)
                    started[i] = False
                continue
            try:
                if mode == "slowloris":
                    s.send(b"X-a: b\r\n" if started[i] else REQUEST_LINE)
                    started[i] = True
                # Anything readable on a connection that sent no full head means
                # the server answered (503) or closed it.
                try:
                    data = s.recv(4096)
                    if not data:
                        raise ConnectionError
                except BlockingIOError:
                    pass
            except OSError:
                cut += 1
                first_cut = first_cut or time.monotonic() - start
                s.close()
                socks[i] = None
        time.sleep(1)
    held = sum(1 for s in socks if s)
    print(f"{mode}: {opened} opened, {cut} ended by the server"
          + (f" (first after {first_cut:.1f} s)" if first_cut else "") + f", {held} open at the end")


def endless(port, seconds):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.connect(("127.0.0.1", port))
    s.settimeout(1)
    s.sendall(b"GET /get_user_tickers HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Endless: ")
    chunk = b"a" * 65536
    sent = 0
    answer = b""
    start = time.monotonic()
    try:
        while time.monotonic() - start < seconds:
            sent += s.send(chunk)
    except (socket.timeout, OSError):
        pass
    try:
        answer = s.recv(200)
    except OSError:
        pass
    status = answer.split(b"\r\n", 1)[0].decode(errors="replace") or "no answer"
    print(f"endless header: {sent / 1e6:.1f} MB sent in {time.monotonic() - start:.1f} s, "
          f"server said: {status}")


def main():
    mode = sys.argv[1]
    port = int(sys.argv[2])
    if mode == "endless":
        endless(port, float(sys.argv[3]))
    else:
        crowd(mode, port, int(sys.argv[3]), float(sys.argv[4]))


if __name__ == "__main__":
    main()
