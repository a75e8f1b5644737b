#pragma once

#include "documents/TickerDocumentSource.h"

// One fixed document, served byte for byte.
class FixtureTickerSource : public TickerDocumentSource
{
public:
    explicit FixtureTickerSource(const QByteArray &json, int maxAgeSeconds = 0)
        : m_document{json, 1}
        , m_maxAge(maxAgeSeconds)
    {}

    // Never written after construction, so any thread may read it.
    Document current() override { return m_document; }
    int maxAgeSeconds() const override { return m_maxAge; }

private:
    const Document m_document;
    const int m_maxAge;
};
