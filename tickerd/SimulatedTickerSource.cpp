#include "tickerd/SimulatedTickerSource.h"

#include <QJsonDocument>
#include <QMutexLocker>

SimulatedTickerSource::SimulatedTickerSource(quint32 seed, double usdToCny)
    : m_generator(seed, usdToCny)
{}

TickerDocumentSource::Document SimulatedTickerSource::current()
{
    QMutexLocker lock(&m_mutex);
    Document document;
    document.json = QJsonDocument(m_generator.next()).toJson(QJsonDocument::Compact);
    document.version = ++m_version;
    return document;
}
