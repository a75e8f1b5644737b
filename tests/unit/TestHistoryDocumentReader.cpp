#include "market/HistoryClient.h"
#include "market/HistoryDocumentReader.h"
#include "support/HistoryFixtures.h"

#include <QTest>
#include <cmath>

namespace {

// A series written as "time:usd/cny ..." with "-" for null: "10:1/6 20:-/12".
QString describe(const PriceSeries &series)
{
    QStringList points;
    const auto price = [](double value) {
        return std::isnan(value) ? QStringLiteral("-") : QString::number(value);
    };
    for (qsizetype i = 0; i < series.size(); ++i) {
        points.append(QStringLiteral("%1:%2/%3")
                          .arg(series.times.at(i))
                          .arg(price(series.usd.at(i)), price(series.cny.at(i))));
    }
    return points.join(u' ');
}

} // namespace

class TestHistoryDocumentReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void documents_data();
    void documents();
    void members();
    void largeDocument();
};

void TestHistoryDocumentReader::documents_data()
{
    QTest::addColumn<QByteArray>("body");
    // "key=series;key=series", or null for a refused document.
    QTest::addColumn<QString>("markets");
    // A part of the error, for a refused one.
    QTest::addColumn<QString>("error");

    QTest::newRow("good") << QByteArray(R"({"range":"24h","from":0,"to":30,"resolution":10,
        "markets":{"okcoin":{"time":[10,20,30],"usd":[1.5,2,3],"cny":[9,12,18.25]}}})")
                          << "okcoin=10:1.5/9 20:2/12 30:3/18.25"
                          << "";
    QTest::newRow("two markets, keys escaped")
        << QByteArray(R"({"markets":{"a\u005fb":{"time":[1],"usd":[2],"cny":[3]},
                                    "c":{"time":[4],"usd":[5],"cny":[6]}}})")
        << "a_b=1:2/3;c=4:5/6"
        << "";
    QTest::newRow("empty arrays")
        << QByteArray(R"({"markets":{"coinbase":{"time":[],"usd":[],"cny":[]}}})") << "coinbase="
        << "";
    QTest::newRow("no markets asked") << QByteArray(R"({"markets":{}})") << ""
                                      << "";
    QTest::newRow("nulls are not known")
        << QByteArray(R"({"markets":{"k":{"time":[1,2,3],"usd":[null,2,3],"cny":[6,null,null]}}})")
        << "k=1:-/6 2:2/- 3:3/-"
        << "";
    QTest::newRow("a price of another type is not known")
        << QByteArray(R"({"markets":{"k":{"time":[1,2],"usd":["2",true],"cny":[{},[]]}}})")
        << "k=1:-/- 2:-/-"
        << "";
    QTest::newRow("unknown members passed over")
        << QByteArray(
               R"({"future":[1,{"x":2}],"markets":{"k":{"step":5,"time":[1],"usd":[2],"cny":[3],"open":[1]}}})")
        << "k=1:2/3"
        << "";
    QTest::newRow("a repeated array: the last")
        << QByteArray(R"({"markets":{"k":{"time":[9],"usd":[1],"cny":[1],"usd":[2]}}})")
        << "k=9:2/1"
        << "";

    const QString refused;
    QTest::newRow("empty body") << QByteArray() << refused << "not JSON";
    QTest::newRow("not JSON") << QByteArray("<html>Not found</html>") << refused << "not JSON";
    QTest::newRow("cut short") << QByteArray(R"({"markets":{"k":{"time":[1,2)") << refused
                               << "not JSON";
    QTest::newRow("trailing content")
        << QByteArray(R"({"markets":{}} {})") << refused << "not JSON";
    QTest::newRow("an array") << QByteArray("[1,2]") << refused << "not a JSON object";
    QTest::newRow("no markets") << QByteArray(R"({"range":"24h"})") << refused << "no markets";
    QTest::newRow("markets not an object")
        << QByteArray(R"({"markets":[]})") << refused << "\"markets\" is not an object";
    QTest::newRow("a market not an object")
        << QByteArray(R"({"markets":{"k":[1]}})") << refused << "history of k is not an object";
    QTest::newRow("arrays of different lengths")
        << QByteArray(R"({"markets":{"k":{"time":[1,2],"usd":[1],"cny":[1,2]}}})") << refused
        << "history of k has arrays of different lengths";
    QTest::newRow("an array missing") << QByteArray(R"({"markets":{"k":{"time":[1],"usd":[1]}}})")
                                      << refused << "different lengths";
    QTest::newRow("no times") << QByteArray(R"({"markets":{"k":{"usd":[],"cny":[]}}})") << refused
                              << "has no \"time\"";
    QTest::newRow("a time not whole")
        << QByteArray(R"({"markets":{"k":{"time":[1.5],"usd":[1],"cny":[1]}}})") << refused
        << "not a whole number";
    QTest::newRow("a time past the year 30000")
        << QByteArray(R"({"markets":{"k":{"time":[1000000000001],"usd":[1],"cny":[1]}}})")
        << refused << "not a whole number";
    QTest::newRow("a time null") << QByteArray(
                                        R"({"markets":{"k":{"time":[null],"usd":[1],"cny":[1]}}})")
                                 << refused << "not a whole number";
    QTest::newRow("times going back")
        << QByteArray(R"({"markets":{"k":{"time":[5,4],"usd":[1,1],"cny":[1,1]}}})") << refused
        << "do not increase";
    QTest::newRow("a time twice")
        << QByteArray(R"({"markets":{"k":{"time":[5,5],"usd":[1,1],"cny":[1,1]}}})") << refused
        << "do not increase";
    QTest::newRow("a price past a double")
        << QByteArray(R"({"markets":{"k":{"time":[1],"usd":[1e999],"cny":[1]}}})") << refused
        << "not JSON";
}

void TestHistoryDocumentReader::documents()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, markets);
    QFETCH(QString, error);
    const HistoryDocumentReader::Result read = HistoryDocumentReader::read(body);
    if (markets.isNull()) {
        QVERIFY(!read.reply);
        QVERIFY2(read.error.contains(error), qPrintable(read.error));
        // The client's decoder is the reader.
        QString decodeError;
        QVERIFY(!HistoryClient::decode(body, &decodeError));
        QCOMPARE(decodeError, read.error);
        return;
    }
    QVERIFY2(read.reply, qPrintable(read.error));
    QStringList found;
    for (auto it = read.reply->markets.cbegin(); it != read.reply->markets.cend(); ++it) {
        found.append(it.key() + u'=' + describe(*it));
    }
    QCOMPARE(found.join(u';'), markets);
    QVERIFY(HistoryClient::decode(body));
}

void TestHistoryDocumentReader::members()
{
    const auto read = HistoryDocumentReader::read(
        R"({"range":"7d","from":1798329600,"to":1798934400,"resolution":300,"markets":{}})");
    QVERIFY(read.reply);
    QCOMPARE(read.reply->range, "7d");
    QCOMPARE(read.reply->from, 1798329600);
    QCOMPARE(read.reply->to, 1798934400);
    QCOMPARE(read.reply->resolution, 300);
    // Members of the wrong type read as nothing rather than refuse the series.
    const auto odd =
        HistoryDocumentReader::read(R"({"range":7,"from":"x","resolution":-5,"markets":{}})");
    QVERIFY(odd.reply);
    QCOMPARE(odd.reply->range, QString());
    QCOMPARE(odd.reply->from, 0);
    QCOMPARE(odd.reply->resolution, 0);
}

// A full day of a full table, as the server writes it, reads point for point.
void TestHistoryDocumentReader::largeDocument()
{
    QMap<QString, PriceSeries> markets;
    for (int i = 0; i < 12; ++i) {
        PriceSeries series = HistoryFixtures::line(1798934400, 8640, 10, 87000.25 + i, 0.5);
        series.cny[17] = NAN;
        markets.insert(QStringLiteral("m%1").arg(i), series);
    }
    const QByteArray body = HistoryFixtures::document(markets, 1798934400);
    QVERIFY(body.size() > 1000000);
    const auto read = HistoryDocumentReader::read(body);
    QVERIFY2(read.reply, qPrintable(read.error));
    QCOMPARE(read.reply->markets.size(), 12);
    for (auto it = markets.cbegin(); it != markets.cend(); ++it) {
        const PriceSeries &got = read.reply->markets.value(it.key());
        QCOMPARE(got.times, it->times);
        QCOMPARE(got.usd, it->usd);
        QVERIFY(std::isnan(got.cny.at(17)));
        QCOMPARE(got.cny.at(18), it->cny.at(18));
    }
}

QTEST_GUILESS_MAIN(TestHistoryDocumentReader)
#include "TestHistoryDocumentReader.moc"
