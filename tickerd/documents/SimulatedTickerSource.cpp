#include "documents/SimulatedTickerSource.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <cmath>

SimulatedTickerSource::SimulatedTickerSource(quint32 seed, double usdToCny)
    : m_generator(seed, usdToCny)
{}

TickerDocumentSource::Document SimulatedTickerSource::current()
{
    QJsonObject step;
    Document document;
    {
        QMutexLocker lock(&m_mutex);
        step = m_generator.next();
        document.version = ++m_version;
    }
    // The walk must step one request at a time; writing it out need not.
    document.json = QJsonDocument(step).toJson(QJsonDocument::Compact);
    return document;
}

PriceCycle SimulatedTickerSource::prices(qint64 time)
{
    QList<double> last;
    {
        QMutexLocker lock(&m_mutex);
        last = m_generator.lastPrices();
    }
    PriceCycle cycle;
    cycle.time = time;
    const QList<TickerDocumentGenerator::Market> &markets = TickerDocumentGenerator::markets();
    for (qsizetype i = 0; i < markets.size() && i < last.size(); ++i) {
        const double usd = std::round(last[i] * 100.0) / 100.0;
        cycle.prices.append(
            {markets[i].key, usd, std::round(usd * m_generator.usdToCny() * 100.0) / 100.0});
    }
    return cycle;
}
