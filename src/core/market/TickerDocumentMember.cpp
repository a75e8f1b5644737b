#include "market/TickerDocumentMember.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr quint64 headOf(const char *text, qsizetype length)
{
    quint64 head = 0;
    for (qsizetype i = 0; i < length && i < 8; ++i) {
        head |= quint64(uchar(text[i])) << (8 * i);
    }
    return head;
}

#define TVX_NAME(text, value, price)                                                               \
    {                                                                                              \
        text, sizeof(text) - 1, value, price, headOf(text, sizeof(text) - 1)                       \
    }
// By length, so that a name is only held against those of its own length.
constexpr TickerDocumentMember kMembers[] = {
    TVX_NAME("usd", nullptr, nullptr),
    TVX_NAME("cny", nullptr, nullptr),
    TVX_NAME("ask", nullptr, &MarketQuote::askPriceField),
    TVX_NAME("bid", nullptr, &MarketQuote::bidPriceField),
    TVX_NAME("low", nullptr, &MarketQuote::lowPriceField),
    TVX_NAME("age", &MarketQuote::ageField, nullptr),
    TVX_NAME("last", nullptr, &MarketQuote::lastPriceField),
    TVX_NAME("high", nullptr, &MarketQuote::highPriceField),
    // Not in every server's document; absent, no 24-hour change shows.
    TVX_NAME("open", nullptr, &MarketQuote::openPriceField),
    TVX_NAME("time", nullptr, nullptr),
    TVX_NAME("symbol", &MarketQuote::symbolField, nullptr),
    TVX_NAME("volume", &MarketQuote::volumeField, nullptr),
    TVX_NAME("tickers", nullptr, nullptr),
    TVX_NAME("exchange", &MarketQuote::exchangeField, nullptr),
    TVX_NAME("prev_ask", nullptr, &MarketQuote::preAskPriceField),
    TVX_NAME("prev_bid", nullptr, &MarketQuote::preBidPriceField),
    TVX_NAME("prev_low", nullptr, &MarketQuote::preLowPriceField),
    TVX_NAME("prev_last", nullptr, &MarketQuote::preLastPriceField),
    TVX_NAME("prev_high", nullptr, &MarketQuote::preHighPriceField),
    TVX_NAME("prev_volume", &MarketQuote::preVolumeField, nullptr),
    TVX_NAME("exchange_alias", &MarketQuote::exchangeAliasField, nullptr),
};
#undef TVX_NAME
constexpr qsizetype kMemberCount = qsizetype(std::size(kMembers));

// Where the names of each length start in the table.
constexpr std::array<qsizetype, TickerDocumentMember::kLongestName + 2> kFirstOfLength = [] {
    std::array<qsizetype, TickerDocumentMember::kLongestName + 2> first{};
    for (qsizetype length = 0; length <= TickerDocumentMember::kLongestName + 1; ++length) {
        qsizetype i = 0;
        while (i < kMemberCount && kMembers[i].length < length) {
            ++i;
        }
        first[size_t(length)] = i;
    }
    return first;
}();

constexpr const TickerDocumentMember *find(const char *text)
{
    for (const TickerDocumentMember &member : kMembers) {
        if (std::string_view(member.text) == text) {
            return &member;
        }
    }
    return nullptr;
}

} // namespace

const TickerDocumentMember *TickerDocumentMember::named(const char *text, qsizetype length)
{
    if (length > kLongestName) {
        return nullptr;
    }
    const quint64 head = headOf(text, length);
    for (qsizetype i = kFirstOfLength[size_t(length)]; i < kFirstOfLength[size_t(length) + 1];
         ++i) {
        const TickerDocumentMember &member = kMembers[i];
        if (member.head == head &&
            (length <= 8 || std::memcmp(member.text + 8, text + 8, size_t(length - 8)) == 0)) {
            return &member;
        }
    }
    return nullptr;
}

const TickerDocumentMember *const TickerDocumentMember::time = find("time");
const TickerDocumentMember *const TickerDocumentMember::tickers = find("tickers");
const TickerDocumentMember *const TickerDocumentMember::usd = find("usd");
const TickerDocumentMember *const TickerDocumentMember::cny = find("cny");
const TickerDocumentMember *const TickerDocumentMember::ask = find("ask");
