#pragma once

#include "market/MarketQuote.h"
#include "market/TickerDocumentMember.h"

#include <QByteArrayView>
#include <QJsonParseError>
#include <optional>

// Reads the ticker server's document straight from its UTF-8 bytes into a
// snapshot, in one pass: members the snapshot does not use are checked and
// passed over without being built. Accepts and refuses exactly the bodies
// QJsonDocument::fromJson does, with the same error and offset, so a reply
// reads the same as it always has.
class TickerDocumentReader
{
public:
    struct Result
    {
        // Set for a JSON object; empty for any other body.
        std::optional<TickerSnapshot> snapshot;
        // NoError with no snapshot: JSON, but not an object.
        QJsonParseError::ParseError error = QJsonParseError::NoError;
        qsizetype errorOffset = 0;
    };

    static Result read(QByteArrayView body);

private:
    explicit TickerDocumentReader(QByteArrayView body);

    bool readTop(TickerSnapshot *snapshot);
    bool readTickers(MarketQuoteMap *records);
    bool readEntry(MarketQuoteMap *records);
    bool readPrice(Price *price);
    bool readScalar(int depth, TickerValue *value);
    bool skipValue(int depth);
    bool skipScalar();

    bool openContainer(int depth, char close, bool *empty);
    bool objectMember(bool afterComma, const TickerDocumentMember **name);
    bool objectNext(bool *more);
    bool arrayNext(bool *more);

    bool readName(const TickerDocumentMember **name);
    bool readString(QString *text);
    bool decodeString(char16_t *out, qsizetype capacity, qsizetype *length);
    bool readNumber(double *number);
    bool readLiteral(const char *rest, qsizetype length);

    void eatSpace()
    {
        while (m_pos < m_end &&
               (*m_pos == ' ' || *m_pos == '\t' || *m_pos == '\n' || *m_pos == '\r')) {
            ++m_pos;
        }
    }
    bool atEnd() const { return m_pos >= m_end; }
    bool fail(QJsonParseError::ParseError error) { return failAt(error, m_pos); }
    bool failAt(QJsonParseError::ParseError error, const char *at);

    const char *m_begin;
    const char *m_pos;
    const char *m_end;
    QJsonParseError::ParseError m_error = QJsonParseError::NoError;
    qsizetype m_errorOffset = 0;
};
