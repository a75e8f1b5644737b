#!/usr/bin/env python3
"""Stands in for every live source of tarvex-tickerd on one loopback port, as
the tests' StandInExchanges does: each documented path answers with its
recorded reply from tests/data/live (its times set to now), over HTTP/1.1
with keep-alive, as the exchanges answer. Prints the port, then serves until
killed.

    bench/stand-in-exchanges.py [PORT]
"""
import http.server
import os
import re
import sys
import time

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "live")
BODIES = {
    "/api/v2/ticker/btcusd/": "bitstamp-ticker.json",
    "/api/v5/market/ticker?instId=BTC-USDT": "okx-ticker-btc.json",
    "/api/v5/market/ticker?instId=LTC-USDT": "okx-ticker-ltc.json",
    "/market/detail/merged?symbol=btcusdt": "htx-merged.json",
    "/api/v4/spot/tickers?currency_pair=BTC_USDT": "gate-btc.json",
    "/api/v4/spot/tickers?currency_pair=LTC_USDT": "gate-ltc.json",
    "/0/public/Ticker?pair=XBTUSD,LTCUSD": "kraken-ticker.json",
    "/products/BTC-USD/ticker": "coinbase-ticker-btc.json",
    "/products/BTC-USD/stats": "coinbase-stats-btc.json",
    "/products/LTC-USD/ticker": "coinbase-ticker-ltc.json",
    "/products/LTC-USD/stats": "coinbase-stats-ltc.json",
    "/api/v3/ticker/24hr?symbols=%5B%22BTCUSDT%22,%22LTCUSDT%22%5D": "binance-24hr.json",
    "/v1/latest?base=USD&symbols=CNY": "rates-latest.json",
}
RECORDED = {path: open(os.path.join(DATA, name), "rb").read() for path, name in BODIES.items()}
SECONDS = re.compile(rb'("timestamp": ?"?)\d+')
MILLISECONDS = re.compile(rb'("(?:ts|closeTime)": ?"?)\d+')


class StandIn(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        body = RECORDED.get(self.path)
        status = 200
        if body is None:
            status, body = 404, b'{"message":"not found"}'
        now = time.time()
        body = SECONDS.sub(lambda m: m.group(1) + str(int(now)).encode(), body)
        body = MILLISECONDS.sub(lambda m: m.group(1) + str(int(now * 1000)).encode(), body)
        # Head and body in one write, as one segment reaches the client.
        reason = "OK" if status == 200 else "Not Found"
        head = (f"HTTP/1.1 {status} {reason}\r\nContent-Type: application/json\r\n"
                f"Content-Length: {len(body)}\r\n\r\n").encode()
        self.wfile.write(head + body)

    def log_message(self, *args):
        pass


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), StandIn)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
