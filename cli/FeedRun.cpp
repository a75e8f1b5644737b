#include "FeedRun.h"

#include "refresh/MarketFeed.h"

#include <QEventLoop>

namespace FeedRun {

int once(MarketFeed &feed)
{
    QEventLoop loop;
    // Queued: the feed queues the alert check before it signals, so the
    // check has run by then. A fetch that ends before exec() ends it too.
    const auto leave = [&loop](int code) {
        QMetaObject::invokeMethod(
            &loop, [&loop, code] { loop.exit(code); }, Qt::QueuedConnection);
    };
    QObject::connect(&feed, &MarketFeed::snapshotChanged, &loop, [leave] { leave(0); });
    QObject::connect(&feed, &MarketFeed::fetchFailed, &loop, [leave] { leave(1); });
    feed.refresh();
    return loop.exec();
}

int watching(MarketFeed &feed)
{
    feed.start();
    QEventLoop loop;
    const int code = loop.exec();
    feed.stop();
    return code;
}

} // namespace FeedRun
