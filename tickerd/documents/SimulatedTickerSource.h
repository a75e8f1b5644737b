#pragma once

#include "documents/TickerDocumentGenerator.h"
#include "documents/TickerDocumentSource.h"
#include "history/PriceCycle.h"

#include <QMutex>

// The random walk: every request gets the walk's next step, so no two
// answers are alike and none may be reused.
class SimulatedTickerSource : public TickerDocumentSource
{
public:
    explicit SimulatedTickerSource(quint32 seed,
                                   double usdToCny = TickerDocumentGenerator::kDefaultUsdToCny);

    Document current() override;
    int maxAgeSeconds() const override { return 0; }

    // The walk's last prices now, as the last request was served; no step.
    PriceCycle prices(qint64 time);
    double usdToCny() const { return m_generator.usdToCny(); }

private:
    QMutex m_mutex;
    TickerDocumentGenerator m_generator;
    quint64 m_version = 0;
};
