#include "history/HistoryDatabase.h"
#include "history/PriceHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

namespace {

using HistoryRange::Range;

// A day that starts on a five-minute boundary, as the clock of these timelines.
constexpr qint64 kStart = 1798848000; // 2027-01-02 00:00:00 UTC

PriceCycle cycle(qint64 time, const QStringList &markets, double usd)
{
    PriceCycle made;
    made.time = time;
    for (const QString &market : markets) {
        made.prices.append({market, usd, std::round(usd * 7.1 * 100) / 100});
    }
    return made;
}

// A history on its own clock, optionally on a database at `path`.
struct Timeline
{
    qint64 now = kStart;
    std::unique_ptr<PriceHistory> history;

    explicit Timeline(const QString &path = {}, QString *message = nullptr) { open(path, message); }
    void open(const QString &path, QString *message = nullptr)
    {
        history.reset();
        std::unique_ptr<HistoryDatabase> database;
        if (!path.isEmpty()) {
            QString ignored;
            database = HistoryDatabase::open(path, message ? message : &ignored);
        }
        history = std::make_unique<PriceHistory>(std::move(database), [this] { return now; });
    }
    // Cycles every `step` seconds from now for `span` seconds, the price the time's.
    void run(qint64 span, qint64 step, const QStringList &markets = {QStringLiteral("okcoin")})
    {
        QList<PriceCycle> cycles;
        for (qint64 t = 0; t < span; t += step) {
            now += step;
            cycles.append(cycle(now, markets, double(now - kStart) / 100));
            // A day's cycles per transaction keeps a month's timeline quick.
            if (cycles.size() == 8640) {
                history->record(cycles);
                cycles.clear();
            }
        }
        history->record(cycles);
    }
};

} // namespace

class TestPriceHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsEveryCycleOfADay();
    void fiveMinutesAfterADay();
    void sourceFailureLeavesAGap();
    void unknownCurrencyStaysUnknown();
    void clockSetBackIsIgnored();
    void restartKeepsIt();
    void damagedDatabaseIsMovedAside_data();
    void damagedDatabaseIsMovedAside();
    void laterSchemaIsLeftAlone();
    void unusablePathIsRefused();
    void damagedWhileRunning();
    void sizeIsBounded();
    void shortCycleIsThinned();
};

void TestPriceHistory::keepsEveryCycleOfADay()
{
    Timeline timeline;
    timeline.run(3600, 10);
    const std::vector<HistoryPoint> points =
        timeline.history->points(QStringLiteral("okcoin"), Range::Day);
    QCOMPARE(points.size(), size_t(360));
    for (size_t i = 0; i < points.size(); ++i) {
        QCOMPARE(points[i].time, kStart + 10 * qint64(i + 1));
        QCOMPARE(points[i].usd, double(10 * (i + 1)) / 100);
    }
    QVERIFY(timeline.history->points(QStringLiteral("okcoin_ltc"), Range::Day).empty());
}

void TestPriceHistory::fiveMinutesAfterADay()
{
    Timeline timeline;
    timeline.run(3 * 86400, 10);
    const QString market = QStringLiteral("okcoin");

    // The last 24 hours at the cycle, nothing older.
    const std::vector<HistoryPoint> day = timeline.history->points(market, Range::Day);
    QCOMPARE(day.size(), size_t(8640));
    QCOMPARE(day.front().time, timeline.now - 86400 + 10);
    QCOMPARE(day.back().time, timeline.now);

    // Before that, one point per five minutes: the last of each.
    const std::vector<HistoryPoint> week = timeline.history->points(market, Range::Week);
    QCOMPARE(week.size(), size_t(3 * 288 + 1));
    for (size_t i = 1; i < week.size(); ++i) {
        const bool last = i + 1 == week.size(); // the five minutes under way
        QCOMPARE(week[i].time - week[i - 1].time, qint64(last ? 10 : 300));
        QCOMPARE(week[i].time % 300, qint64(last ? 0 : 290));
        QCOMPARE(week[i].usd, double(week[i].time - kStart) / 100);
    }
    // Three days are all of it: 30 days answers the same.
    QCOMPARE(timeline.history->points(market, Range::Month).size(), week.size());
}

void TestPriceHistory::sourceFailureLeavesAGap()
{
    Timeline timeline;
    const QStringList both{QStringLiteral("okcoin"), QStringLiteral("kraken")};
    timeline.run(600, 10, both);
    // kraken's source fails for ten minutes: its cycles bring okcoin alone.
    timeline.run(600, 10, {QStringLiteral("okcoin")});
    timeline.run(600, 10, both);

    const auto kraken = timeline.history->points(QStringLiteral("kraken"), Range::Day);
    const auto okcoin = timeline.history->points(QStringLiteral("okcoin"), Range::Day);
    QCOMPARE(okcoin.size(), size_t(180));
    QCOMPARE(kraken.size(), size_t(120));
    QCOMPARE(kraken[59].time, kStart + 600);
    QCOMPARE(kraken[60].time, kStart + 1210);
    // The five-minute tier has the same gap.
    const auto coarse = timeline.history->points(QStringLiteral("kraken"), Range::Week);
    QCOMPARE(coarse.size(), size_t(6));
    QCOMPARE(coarse[2].time, kStart + 600);
    QCOMPARE(coarse[3].time, kStart + 1490);
}

void TestPriceHistory::unknownCurrencyStaysUnknown()
{
    Timeline timeline;
    PriceCycle noRate;
    noRate.time = kStart + 10;
    noRate.prices.append({QStringLiteral("okcoin"), 87000.5, PriceCycle::kUnknown});
    // Nothing known at all is no point.
    noRate.prices.append({QStringLiteral("kraken"), PriceCycle::kUnknown, PriceCycle::kUnknown});
    timeline.history->record(noRate);

    const auto points = timeline.history->points(QStringLiteral("okcoin"), Range::Day);
    QCOMPARE(points.size(), size_t(1));
    QCOMPARE(points[0].usd, 87000.5);
    QVERIFY(std::isnan(points[0].cny));
    QVERIFY(timeline.history->points(QStringLiteral("kraken"), Range::Day).empty());
}

void TestPriceHistory::clockSetBackIsIgnored()
{
    Timeline timeline;
    timeline.run(100, 10);
    const quint64 version = timeline.history->version();
    timeline.history->record(cycle(kStart + 50, {QStringLiteral("okcoin")}, 1));
    timeline.history->record(cycle(kStart + 100, {QStringLiteral("okcoin")}, 1));
    QCOMPARE(timeline.history->version(), version);
    QCOMPARE(timeline.history->points(QStringLiteral("okcoin"), Range::Day).size(), size_t(10));
}

void TestPriceHistory::restartKeepsIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state/tarvex/history.sqlite"));
    Timeline timeline(path);
    QVERIFY(timeline.history->persistent());
    const QStringList markets{QStringLiteral("okcoin"), QStringLiteral("okcoin_ltc")};
    timeline.run(2 * 86400, 10, markets);
    PriceCycle noRate = cycle(timeline.now + 10, markets, 5);
    noRate.prices[1].cny = PriceCycle::kUnknown;
    timeline.now += 10;
    timeline.history->record(noRate);

    std::vector<HistoryPoint> before[2][2];
    for (int m = 0; m < 2; ++m) {
        before[m][0] = timeline.history->points(markets[m], Range::Day);
        before[m][1] = timeline.history->points(markets[m], Range::Month);
    }
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    timeline.open(path); // the server starts again, a minute later
    timeline.now += 60;
    for (int m = 0; m < 2; ++m) {
        const auto day = timeline.history->points(markets[m], Range::Day);
        const auto month = timeline.history->points(markets[m], Range::Month);
        // What a minute later no longer covers is all that is gone.
        QCOMPARE(day.size(), before[m][0].size() - 6);
        QCOMPARE(month.size(), before[m][1].size());
        for (size_t i = 0; i < day.size(); ++i) {
            const HistoryPoint &was = before[m][0][i + 6];
            QCOMPARE(day[i].time, was.time);
            QCOMPARE(day[i].usd, was.usd);
            QCOMPARE(std::isnan(day[i].cny), std::isnan(was.cny));
        }
    }
    QVERIFY(std::isnan(timeline.history->points(markets[1], Range::Day).back().cny));
    // It goes on where it stopped.
    timeline.run(60, 10, markets);
    QCOMPARE(timeline.history->points(markets[0], Range::Day).back().time, timeline.now);
}

void TestPriceHistory::damagedDatabaseIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::newRow("not a database") << QByteArray("this is no SQLite file\n");
    QTest::newRow("damaged pages") << QByteArray("pages");
    QTest::newRow("cut short") << QByteArray("cut");
}

void TestPriceHistory::damagedDatabaseIsMovedAside()
{
    QFETCH(QByteArray, damage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    if (damage == "pages" || damage == "cut") {
        {
            Timeline timeline(path);
            timeline.run(2 * 86400, 10, {QStringLiteral("okcoin"), QStringLiteral("kraken")});
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == "cut") {
            QVERIFY(file.resize(file.size() / 3));
        } else {
            // Every page past the first few scribbled over: the tables' own pages.
            const QByteArray noise(4096, '\xa5');
            for (qint64 at = 4 * 4096; at < file.size(); at += 2 * 4096) {
                file.seek(at);
                file.write(noise);
            }
        }
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damage);
    }
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    const QByteArray bytes = damaged.readAll();
    damaged.close();

    QString message;
    Timeline timeline(path, &message);
    QVERIFY2(message.contains(QStringLiteral("moved aside")), qPrintable(message));
    QVERIFY(timeline.history->persistent());
    QCOMPARE(timeline.history->size(), 0);
    // The damaged file is kept as it was, beside the new one.
    const QStringList aside =
        QDir(dir.path()).entryList({QStringLiteral("history.sqlite.corrupt-*")}, QDir::Files);
    QVERIFY(aside.contains(
        QFileInfo(message.section(QStringLiteral(" to "), 1).section(u',', 0, 0)).fileName()));
    QFile kept(dir.filePath(aside.filter(QRegularExpression(QStringLiteral("\\d$"))).first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes);

    // The new database takes cycles and keeps them.
    timeline.run(600, 10);
    timeline.open(path);
    QCOMPARE(timeline.history->points(QStringLiteral("okcoin"), Range::Day).size(), size_t(60));
}

void TestPriceHistory::laterSchemaIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        Timeline timeline(path);
        timeline.run(60, 10);
    }
    // The header's user version (bytes 60 to 63, big-endian), as a later build would set it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(60));
    file.write(QByteArray("\0\0\0\7", 4));
    file.close();
    QString message;
    QVERIFY(!HistoryDatabase::open(path, &message));
    QVERIFY2(message.contains(QStringLiteral("later version")), qPrintable(message));
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.corrupt-*")}).isEmpty());
}

void TestPriceHistory::unusablePathIsRefused()
{
    QTemporaryDir dir;
    // A directory where the file would be, and a file where a directory would be.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("history.sqlite")));
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QString &path : {dir.filePath(QStringLiteral("history.sqlite")),
                                dir.filePath(QStringLiteral("file/tarvex/history.sqlite"))}) {
        QString message;
        QVERIFY(!HistoryDatabase::open(path, &message));
        QVERIFY2(message.contains(path) || message.contains(QStringLiteral("directory")),
                 qPrintable(message));
    }
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("history.sqlite"))).isDir());
}

void TestPriceHistory::damagedWhileRunning()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    Timeline timeline(path);
    timeline.run(2 * 86400, 10, {QStringLiteral("okcoin"), QStringLiteral("kraken")});
    const qsizetype kept = timeline.history->size();
    // Another hand scribbles over the file (and its log) under the running server.
    for (const QString &name : {path, path + QStringLiteral("-wal")}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray noise(4096, '\x5a');
        for (qint64 at = 0; at < file.size(); at += 4096) {
            file.seek(at);
            file.write(noise);
        }
    }
    // Cycles go on (SQLite may not notice: it writes from the pages it holds,
    // and says so in the log where it does), the history in memory keeps them,
    // and nothing crashes.
    timeline.run(3600, 10, {QStringLiteral("okcoin"), QStringLiteral("kraken")});
    QCOMPARE(timeline.history->size(), kept + 2 * 360 - 2 * 360 + 2 * 12);
    QCOMPARE(timeline.history->points(QStringLiteral("okcoin"), Range::Day).back().time,
             timeline.now);
    // A restart finds the damage, moves the file aside and starts empty.
    QString message;
    timeline.open(path, &message);
    QVERIFY2(message.contains(QStringLiteral("moved aside")), qPrintable(message));
    QVERIFY(timeline.history->persistent());
    QCOMPARE(timeline.history->size(), 0);
    timeline.run(60, 10);
    QVERIFY(!timeline.history->points(QStringLiteral("okcoin"), Range::Day).empty());
}

void TestPriceHistory::sizeIsBounded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    QStringList markets;
    for (int i = 0; i < 12; ++i) {
        markets.append(QStringLiteral("market%1").arg(i));
    }
    Timeline timeline(path);
    // A month and more at five minutes, then two days at the cycle.
    timeline.run(31 * 86400, 300, markets);
    timeline.run(86400, 10, markets);
    const qint64 afterADay = QFileInfo(path).size();
    timeline.run(86400, 10, markets);

    // Each market: a day of cycles, a month of five minutes.
    const qsizetype bound = 12 * (8640 + 30 * 288 + 1);
    QVERIFY2(timeline.history->size() <= bound,
             qPrintable(QString::number(timeline.history->size())));
    QVERIFY(timeline.history->size() >= 12 * (8640 + 30 * 288 - 1));
    // The file stops growing: dropped points make room for new ones.
    QVERIFY2(QFileInfo(path).size() <= afterADay * 11 / 10,
             qPrintable(QStringLiteral("%1 then %2").arg(afterADay).arg(QFileInfo(path).size())));
    // What a restart reads is what was kept.
    const qsizetype kept = timeline.history->size();
    timeline.open(path);
    QCOMPARE(timeline.history->size(), kept);
}

void TestPriceHistory::shortCycleIsThinned()
{
    Timeline timeline;
    timeline.run(86400, 2);
    const auto day = timeline.history->points(QStringLiteral("okcoin"), Range::Day);
    QCOMPARE(qsizetype(day.size()), PriceHistory::kMostPoints);
    QCOMPARE(day.back().time, timeline.now);
    QCOMPARE(day[1].time - day[0].time, qint64(10));
}

QTEST_GUILESS_MAIN(TestPriceHistory)
#include "TestPriceHistory.moc"
