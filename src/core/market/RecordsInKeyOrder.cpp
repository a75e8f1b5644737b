#include "market/RecordsInKeyOrder.h"

#include <QStringView>
#include <algorithm>

namespace {

// The order of the last document's keys, as they came and sorted. A server
// lists its markets alike from one document to the next, so when the keys
// come as they came last time, that order is taken again instead of
// sorting. Remembered up to a size: past it, every document is sorted.
struct LastOrder
{
    static constexpr std::size_t kMostRemembered = 20000;
    // The keys one after the other, in one block: holding the keys
    // themselves would keep them apart in the heap when their snapshot
    // is freed.
    QString keys;
    std::vector<std::size_t> ends;
    std::vector<std::size_t> sorted;

    bool cameAsLastTime(const std::vector<RecordsInKeyOrder::Map::node_type> &filed) const
    {
        if (filed.size() != ends.size()) {
            return false;
        }
        std::size_t start = 0;
        for (std::size_t i = 0; i < filed.size(); ++i) {
            const QString &key = filed[i].key();
            const std::size_t length = ends[i] - start;
            if (QStringView(keys).sliced(qsizetype(start), qsizetype(length)) != key) {
                return false;
            }
            start = ends[i];
        }
        return true;
    }
};

} // namespace

RecordsInKeyOrder::Map RecordsInKeyOrder::take()
{
    // In key order, and of the records filed under one key the last one
    // (the one with the highest index) last.
    const std::vector<std::size_t> order = keyOrder();
    Map map;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t index = order[i];
        if (i + 1 < order.size() && m_filed[index].key() == m_filed[order[i + 1]].key()) {
            continue;
        }
        map.insert(map.end(), std::move(m_filed[index]));
    }
    m_filed.clear();
    return map;
}

std::vector<std::size_t> RecordsInKeyOrder::keyOrder()
{
    thread_local LastOrder last;
    if (last.cameAsLastTime(m_filed)) {
        return last.sorted;
    }
    std::vector<Place> places;
    places.reserve(m_filed.size());
    for (std::size_t i = 0; i < m_filed.size(); ++i) {
        places.push_back({Place::prefixOf(m_filed[i].key()), i});
    }
    std::sort(places.begin(), places.end(), [this](const Place &a, const Place &b) {
        // Word by word: std::array's != is a memcmp call.
        for (std::size_t i = 0; i < a.prefix.size(); ++i) {
            if (a.prefix[i] != b.prefix[i]) {
                return a.prefix[i] < b.prefix[i];
            }
        }
        const int byKey = m_filed[a.index].key().compare(m_filed[b.index].key());
        return byKey != 0 ? byKey < 0 : a.index < b.index;
    });
    std::vector<std::size_t> sorted;
    sorted.reserve(places.size());
    for (const Place &place : places) {
        sorted.push_back(place.index);
    }
    last = LastOrder();
    if (m_filed.size() <= LastOrder::kMostRemembered) {
        last.ends.reserve(m_filed.size());
        for (const Map::node_type &filed : m_filed) {
            last.keys += filed.key();
            last.ends.push_back(std::size_t(last.keys.size()));
        }
        last.sorted = sorted;
    }
    return sorted;
}
