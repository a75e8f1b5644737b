#include "market/PriceDecimals.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"
#include "support/TickerFixtures.h"

#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(PriceDecimals)

namespace {} // namespace

class TestPriceDecimals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void format_data()
    {
        QTest::addColumn<QVariant>("value"); // text, number, or invalid: absent
        QTest::addColumn<PriceDecimals>("decimals");
        QTest::addColumn<QString>("expected");

        const PriceDecimals whole;
        const PriceDecimals one = PriceDecimals::fixed(1);
        const PriceDecimals two = PriceDecimals::fixed(2);
        const PriceDecimals four = PriceDecimals::fixed(4);
        const PriceDecimals automatic = PriceDecimals::automatic();

        QTest::newRow("whole: the design's truncation") << QVariant("812.97") << whole << "812";
        QTest::newRow("two places") << QVariant("71.379") << two << "71.37";
        QTest::newRow("never rounds up") << QVariant("71.999") << two << "71.99";
        QTest::newRow("one place cuts") << QVariant("4341.96") << one << "4341.9";
        QTest::newRow("padded with zeros") << QVariant("71.3") << four << "71.3000";
        QTest::newRow("a whole text gets zeros") << QVariant("150") << two << "150.00";
        QTest::newRow("a number: its own decimal digits") << QVariant(0.29) << two << "0.29";
        QTest::newRow("a number cut, not rounded") << QVariant(812.97) << one << "812.9";
        QTest::newRow("exponent text reads as its leading number")
            << QVariant("1e3") << two << "1.00";
        QTest::newRow("blanks and plus sign") << QVariant("  +5.678") << one << "5.6";
        QTest::newRow("trailing text ignored") << QVariant("12.345abc") << two << "12.34";

        QTest::newRow("negative") << QVariant("-3.57") << one << "-3.5";
        QTest::newRow("negative whole") << QVariant("-3.57") << whole << "-3";
        QTest::newRow("negative below one keeps its sign") << QVariant("-0.57") << one << "-0.5";
        QTest::newRow("negative cut to zero shows no minus") << QVariant("-0.04") << one << "0.0";

        QTest::newRow("huge: the whole number saturates")
            << QVariant("123456789012345678901234.5678") << two << "9223372036854775807.56";
        QTest::newRow("huge number") << QVariant(1e30) << whole << "9223372036854775807";
        QTest::newRow("huge negative")
            << QVariant("-99999999999999999999.9") << one << "-9223372036854775808.9";

        // The fraction is read as the readings read the number: one sign at
        // most, a leading or trailing point, the C library's blanks.
        QTest::newRow("leading dot") << QVariant(".5") << two << "0.50";
        QTest::newRow("signed leading dot") << QVariant("-.5") << one << "-0.5";
        QTest::newRow("trailing dot") << QVariant("5.") << two << "5.00";
        QTest::newRow("two signs: no number") << QVariant("--5.5") << two << "0.00";
        QTest::newRow("plus then minus: no number") << QVariant("+-0.5") << one << "0.0";
        QTest::newRow("blank after the sign: no number") << QVariant("- 0.5") << one << "0.0";
        QTest::newRow("minus zero") << QVariant("-0") << two << "0.00";
        QTest::newRow("C blanks") << QVariant("\v\f\r7.25") << one << "7.2";
        QTest::newRow("a second point ends it") << QVariant("1.2.3") << two << "1.20";
        QTest::newRow("comma is no point") << QVariant("1,5") << two << "1.00";
        QTest::newRow("hex is not read") << QVariant("0x1A.5") << two << "0.00";
        QTest::newRow("negative number below one") << QVariant(-0.5) << two << "-0.50";
        QTest::newRow("auto, leading dot") << QVariant(".05") << automatic << "0.05000";
        QTest::newRow("auto, two signs") << QVariant("--0.05") << automatic << "0";

        QTest::newRow("absent reads as 0") << QVariant() << whole << "0";
        QTest::newRow("absent with places") << QVariant() << two << "0.00";
        QTest::newRow("text without a number") << QVariant("abc") << two << "0.00";

        QTest::newRow("auto, two whole digits") << QVariant("71.3789") << automatic << "71.37";
        QTest::newRow("auto, four whole digits") << QVariant("4341.96") << automatic << "4341";
        QTest::newRow("auto, more whole digits") << QVariant("123456.7") << automatic << "123456";
        QTest::newRow("auto, one whole digit") << QVariant("1.5") << automatic << "1.500";
        QTest::newRow("auto, below one") << QVariant("0.012345") << automatic << "0.01234";
        QTest::newRow("auto, tiny stops at eight places")
            << QVariant("0.0000000012345") << automatic << "0.00000000";
        QTest::newRow("auto, zero") << QVariant("0.000") << automatic << "0";
        QTest::newRow("auto, negative") << QVariant("-71.3789") << automatic << "-71.37";
        QTest::newRow("auto, negative below one")
            << QVariant("-0.012345") << automatic << "-0.01234";
        QTest::newRow("auto, absent") << QVariant() << automatic << "0";
    }

    void format()
    {
        QFETCH(QVariant, value);
        QFETCH(PriceDecimals, decimals);
        QFETCH(QString, expected);
        QCOMPARE(decimals.format(TickerFixtures::valueOf(value)), expected);
    }

    void stored_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
        QTest::addColumn<PriceDecimals>("expected");

        QTest::newRow("absent: whole numbers") << QVariant() << PriceDecimals();
        QTest::newRow("0") << QVariant(0) << PriceDecimals::fixed(0);
        QTest::newRow("2") << QVariant(2) << PriceDecimals::fixed(2);
        QTest::newRow("4") << QVariant(4) << PriceDecimals::fixed(4);
        QTest::newRow("auto") << QVariant("auto") << PriceDecimals::automatic();
        QTest::newRow("another text") << QVariant("Auto") << PriceDecimals();
        QTest::newRow("a fraction") << QVariant(2.5) << PriceDecimals();
        QTest::newRow("negative") << QVariant(-1) << PriceDecimals();
        QTest::newRow("too many") << QVariant(9) << PriceDecimals();
        QTest::newRow("a bool") << QVariant(true) << PriceDecimals();
    }

    // Through the file on disk and back, as another run reads it.
    void stored()
    {
        QFETCH(QVariant, stored);
        QFETCH(PriceDecimals, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        {
            SettingsStore store(path);
            store.setValue(SettingsKeys::PriceDecimals, stored);
            QVERIFY(store.synchronize());
        }
        SettingsStore reread(path);
        QCOMPARE(UserSettings(reread).priceDecimals(), expected);
    }

    void choicesRoundTrip()
    {
        QStringList labels;
        QTemporaryDir dir;
        SettingsStore store(dir.filePath("settings.json"));
        for (const PriceDecimals &choice : PriceDecimals::choices()) {
            labels << choice.label();
            UserSettings(store).setPriceDecimals(choice);
            QCOMPARE(UserSettings(store).priceDecimals(), choice);
        }
        QCOMPARE(labels, (QStringList{"0", "1", "2", "4", "自动"}));
        QCOMPARE(store.value(SettingsKeys::PriceDecimals), QVariant("auto"));
    }
};

QTEST_GUILESS_MAIN(TestPriceDecimals)
#include "TestPriceDecimals.moc"
