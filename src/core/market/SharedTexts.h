#pragma once

#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>
#include <array>
#include <string>
#include <string_view>

// The texts that repeat from entry to entry and from one document to the
// next (a symbol, an exchange's name), each made into a QString once and then
// shared: fewer allocations, and less memory for the snapshots. One table per
// thread, kept between documents.
class SharedTexts
{
public:
    static SharedTexts &ofThisThread();

    // UTF-8 text as a QString, a leading U+FEFF kept.
    static QString fromUtf8(std::string_view text);

    // Always inline: the reader asks for each repeating member of every
    // entry, and as a call the decode took more instructions.
    Q_ALWAYS_INLINE QString get(std::string_view text)
    {
        // The table keeps what it holds: a long text (from a hostile server,
        // say) is not kept for the next document.
        if (text.size() > kLongestKept) {
            return fromUtf8(text);
        }
        // One place per text: a text that comes back finds itself there,
        // unless another took the place meanwhile.
        Entry &entry = m_entries[qHash(QByteArrayView(text.data(), qsizetype(text.size()))) &
                                 (m_entries.size() - 1)];
        if (entry.string.isNull() || entry.text != text) {
            entry.text.assign(text);
            entry.string = fromUtf8(text);
        }
        return entry.string;
    }

private:
    static constexpr std::size_t kLongestKept = 64;

    struct Entry
    {
        std::string text;
        QString string;
    };
    std::array<Entry, 256> m_entries;
};
