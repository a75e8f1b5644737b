#include "documents/SimulatedTickerSource.h"

#include <QJsonDocument>
#include <QMutexLocker>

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
