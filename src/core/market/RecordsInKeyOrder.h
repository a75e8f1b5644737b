#pragma once

#include "market/MarketQuote.h"

#include <QString>
#include <array>
#include <map>
#include <vector>

// The record map while it is built. Each record is read in a map node of
// its own from the start; the nodes are sorted by key at the end and go into
// the map in order, so that the record itself is never copied or moved and
// the tree is never searched (a QMap would make an empty record in place,
// assign it, and look the key up first).
class RecordsInKeyOrder
{
public:
    using Map = std::map<QString, MarketQuote>;

    // An empty record to read into.
    MarketQuote &fresh()
    {
        if (m_spare.empty()) {
            Map one;
            one.try_emplace(QString());
            m_spare = one.extract(one.begin());
        } else {
            m_spare.mapped() = MarketQuote();
        }
        return m_spare.mapped();
    }

    // Files the record last handed out under `key`.
    void file(const QString &key)
    {
        m_spare.key() = key;
        m_filed.push_back(std::move(m_spare));
    }

    void clear() { m_filed.clear(); }

    Map take();

private:
    std::vector<std::size_t> keyOrder();

    // A record's place in key order: most keys are told apart by their
    // first twelve UTF-16 units alone, compared as numbers.
    struct Place
    {
        std::array<quint64, 3> prefix;
        std::size_t index;

        static std::array<quint64, 3> prefixOf(const QString &key)
        {
            std::array<quint64, 3> prefix{};
            for (qsizetype i = 0; i < key.size() && i < 12; ++i) {
                prefix[std::size_t(i / 4)] |= quint64(key[i].unicode()) << (16 * (3 - i % 4));
            }
            return prefix;
        }
    };

    std::vector<Map::node_type> m_filed;
    Map::node_type m_spare;
};
