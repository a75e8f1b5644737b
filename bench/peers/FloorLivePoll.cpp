// The floor of a live poll cycle: the twelve requests tarvex-tickerd --live
// makes of the stand-in exchanges each second, and nothing else. No Qt, no
// parsing, no document, no log but the one line a cycle that
// bench/measure-live-cycle.sh counts. It takes the server's command line and
// reads the stand-ins' address from its first --source.
//
// By default libcurl's multi interface, one kept easy handle per path, the
// connections kept: what any libcurl client pays. Run under a name ending in
// "-socket" (a link), one kept loopback TCP connection per path, the request
// written in one send(), the reply read until its length: what the kernel
// charges for the transfers alone.
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char *const kPaths[] = {
    "/api/v2/ticker/btcusd/",
    "/api/v5/market/ticker?instId=BTC-USDT",
    "/api/v5/market/ticker?instId=LTC-USDT",
    "/market/detail/merged?symbol=btcusdt",
    "/api/v4/spot/tickers?currency_pair=BTC_USDT",
    "/api/v4/spot/tickers?currency_pair=LTC_USDT",
    "/0/public/Ticker?pair=XBTUSD,LTCUSD",
    "/products/BTC-USD/ticker",
    "/products/BTC-USD/stats",
    "/products/LTC-USD/ticker",
    "/products/LTC-USD/stats",
    "/api/v3/ticker/24hr?symbols=%5B%22BTCUSDT%22,%22LTCUSDT%22%5D",
};

size_t keep(char *, size_t size, size_t count, void *body)
{
    static_cast<std::string *>(body)->append(size * count, ' ');
    return size * count;
}

void cycleDone(int cycle)
{
    std::fprintf(stderr, "cycle %d poll: 12 requests\n", cycle);
}

int runCurl(const std::string &base)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM *multi = curl_multi_init();
    std::vector<CURL *> handles;
    std::vector<std::string> bodies(std::size(kPaths));
    for (size_t i = 0; i < std::size(kPaths); ++i) {
        CURL *easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, (base + kPaths[i]).c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keep);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[i]);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        handles.push_back(easy);
    }
    for (int cycle = 0;; ++cycle) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < handles.size(); ++i) {
            bodies[i].clear();
            curl_multi_add_handle(multi, handles[i]);
        }
        int running = 1;
        while (running > 0) {
            curl_multi_perform(multi, &running);
            if (running > 0) {
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            }
        }
        while (CURLMsg *message = curl_multi_info_read(multi, &running)) {
            curl_multi_remove_handle(multi, message->easy_handle);
        }
        cycleDone(cycle);
        std::this_thread::sleep_until(start + std::chrono::seconds(1));
    }
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Whether `reply` holds a whole head and the body its Content-Length announces.
bool complete(const std::string &reply)
{
    const size_t end = reply.find("\r\n\r\n");
    if (end == std::string::npos) {
        return false;
    }
    const size_t field = reply.find("Content-Length: ");
    const size_t length =
        field == std::string::npos ? 0 : std::strtoul(&reply[field + 16], nullptr, 10);
    return reply.size() >= end + 4 + length;
}

int runSockets(int port)
{
    std::vector<int> sockets;
    std::vector<std::string> requests;
    for (const char *path : kPaths) {
        sockets.push_back(connectTo(port));
        requests.push_back(std::string("GET ") + path +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n"
                           "Accept-Encoding: gzip, deflate\r\nUser-Agent: floor\r\n\r\n");
    }
    std::vector<std::string> replies(sockets.size());
    char buffer[16384];
    for (int cycle = 0;; ++cycle) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<pollfd> waiting;
        for (size_t i = 0; i < sockets.size(); ++i) {
            replies[i].clear();
            ::send(sockets[i], requests[i].data(), requests[i].size(), 0);
            waiting.push_back({sockets[i], POLLIN, 0});
        }
        size_t left = waiting.size();
        while (left > 0) {
            ::poll(waiting.data(), waiting.size(), 1000);
            for (size_t i = 0; i < waiting.size(); ++i) {
                if (waiting[i].fd < 0 || !(waiting[i].revents & POLLIN)) {
                    continue;
                }
                const ssize_t got = ::recv(sockets[i], buffer, sizeof buffer, 0);
                if (got <= 0) {
                    std::fputs("a stand-in closed its connection\n", stderr);
                    return 1;
                }
                replies[i].append(buffer, size_t(got));
                if (complete(replies[i])) {
                    waiting[i].fd = -1;
                    --left;
                }
            }
        }
        cycleDone(cycle);
        std::this_thread::sleep_until(start + std::chrono::seconds(1));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    std::string base;
    for (int i = 1; i + 1 < argc && base.empty(); ++i) {
        if (std::strcmp(argv[i], "--source") == 0) {
            const char *url = std::strchr(argv[i + 1], '=');
            base = url ? url + 1 : "";
        }
    }
    const size_t colon = base.rfind(':');
    if (base.empty() || colon == std::string::npos) {
        std::fputs("usage: tarvex-floor-live-poll ... --source NAME=http://127.0.0.1:PORT ...\n",
                   stderr);
        return 2;
    }
    const std::string name = argv[0];
    if (name.size() >= 6 && name.compare(name.size() - 6, 6, "socket") == 0) {
        return runSockets(std::atoi(base.c_str() + colon + 1));
    }
    return runCurl(base);
}
