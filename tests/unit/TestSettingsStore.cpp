#include "alerts/AlertCheck.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The file as a JSON object, or nullopt when it does not parse as one.
std::optional<QJsonObject> fileObject(const QString &path)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(readBytes(path), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}

QStringList entriesBeside(const QString &path)
{
    return QDir(QFileInfo(path).absolutePath())
        .entryList(QDir::Files | QDir::Hidden | QDir::System);
}

unsigned modeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return 0;
    }
    return st.st_mode & 0777;
}

// A second process on the same file: this very executable, started again.
//   set PATH KEY JSON     write one key and flush
//   remove PATH KEY       remove one key and flush
//   hammer PATH           rewrite the file until killed
int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(2);
    if (args.size() >= 3 && args[0] == QLatin1String("set")) {
        SettingsStore store(args[1]);
        const QJsonDocument doc = QJsonDocument::fromJson("[" + args.value(3).toUtf8() + "]");
        store.setValue(args[2], doc.array().first().toVariant());
        return store.synchronize() ? 0 : 1;
    }
    if (args.size() >= 3 && args[0] == QLatin1String("remove")) {
        SettingsStore store(args[1]);
        store.removeValue(args[2]);
        return store.synchronize() ? 0 : 1;
    }
    if (args.size() >= 2 && args[0] == QLatin1String("hammer")) {
        SettingsStore store(args[1]);
        const QString big(200000, QLatin1Char('x'));
        for (qint64 i = 0;; ++i) {
            store.setValue(QStringLiteral("counter"), i);
            store.setValue(QStringLiteral("big"), big + QString::number(i));
            store.synchronize();
            if (i == 0) {
                std::fputs("ready\n", stdout);
                std::fflush(stdout);
            }
        }
    }
    return 2;
}

bool runChildProcess(const QStringList &args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + args);
    return child.waitForFinished(30000) && child.exitStatus() == QProcess::NormalExit &&
           child.exitCode() == 0;
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) +
                                QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') +
                                "/Tarvex/settings.json");
    }

    void standardPathIsUnderTheConfigHome()
    {
        QCOMPARE(SettingsStore::standardFilePath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tarvex/settings.json");
    }

    void layers_data()
    {
        QTest::addColumn<QVariant>("registered");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("stored over default")
            << QVariant("CNY") << QVariant("USD") << QVariant("USD");
        QTest::newRow("default only") << QVariant("CNY") << QVariant() << QVariant("CNY");
        QTest::newRow("stored only") << QVariant() << QVariant("USD") << QVariant("USD");
        QTest::newRow("nothing") << QVariant() << QVariant() << QVariant();
    }

    void layers()
    {
        QFETCH(QVariant, registered);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);
        SettingsStore store(m_path);
        if (registered.isValid()) {
            store.registerDefaults({{"key", registered}});
        }
        if (stored.isValid()) {
            store.setValue("key", stored);
        }
        QCOMPARE(store.value("key"), expected);
        QCOMPARE(store.value("key").isValid(), expected.isValid());
    }

    void removalRevealsDefault()
    {
        SettingsStore store(m_path);
        store.registerDefaults({{"currency", "CNY"}});
        store.setValue("currency", "USD");
        QVERIFY(store.synchronize());
        store.removeValue("currency");
        QCOMPARE(store.value("currency"), QVariant("CNY"));
        QVERIFY(store.synchronize());
        QVERIFY(!fileObject(m_path)->contains("currency"));

        store.setValue("currency", "USD");
        store.setValue("currency", QVariant());
        QCOMPARE(store.value("currency"), QVariant("CNY"));
    }

    void storedNullReadsAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("key");
        QTest::newRow("agents") << QByteArray(R"({"KTVXDefaultAgents": null})")
                                << SettingsKeys::Markets;
        QTest::newRow("currency") << QByteArray(R"({"KTVXDefaultCurrency": null, "x": 1})")
                                  << SettingsKeys::DefaultCurrency;
        QTest::newRow("no default")
            << QByteArray(R"({"KTVXDefaultStatusItemAgent": null})") << SettingsKeys::StatusMarket;
    }

    void storedNullReadsAsAbsent()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, key);
        writeBytes(m_path, bytes);
        SettingsStore store(m_path);
        DefaultSettings::registerDefaults(store);
        QCOMPARE(QJsonValue::fromVariant(store.value(key)),
                 QJsonValue::fromVariant(DefaultSettings::defaultValue(key)));
        QCOMPARE(store.value(key).isValid(), DefaultSettings::defaultValue(key).isValid());

        const UserSettings settings(store);
        QCOMPARE(settings.displayCurrency(), std::optional(DisplayCurrency::Cny));
        QCOMPARE(settings.marketSelection().btcKeys().size(), 8);
        QCOMPARE(settings.marketSelection().ltcKeys().size(), 4);
        QCOMPARE(settings.statusMarket(), QString());

        // Setting a null is removing: the default shows, the file loses the key.
        store.setValue(SettingsKeys::DefaultCurrency, "USD");
        store.setValue(SettingsKeys::DefaultCurrency, QVariant::fromValue(nullptr));
        QCOMPARE(store.value(SettingsKeys::DefaultCurrency), QVariant("CNY"));
        store.setValue("written", true);
        QVERIFY(store.synchronize());
        QVERIFY(!fileObject(m_path)->contains(SettingsKeys::DefaultCurrency));
    }

    void registerDefaultsMerges()
    {
        SettingsStore store(m_path);
        store.setValue("b", "stored");
        store.registerDefaults({{"a", 1}, {"b", 2}});
        store.registerDefaults({{"b", 3}, {"c", 4}});
        QCOMPARE(store.value("a").toLongLong(), 1);
        QCOMPARE(store.value("b"), QVariant("stored"));
        QCOMPARE(store.value("c").toLongLong(), 4);
        store.removeValue("b");
        QCOMPARE(store.value("b").toLongLong(), 3);
        QVERIFY(store.synchronize());
        // Defaults never reach the file.
        QCOMPARE(*fileObject(m_path), QJsonObject());
    }

    void reopenSeesValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("string") << QVariant(QString::fromUtf8("比特币中国"));
        QTest::newRow("whole number") << QVariant(20);
        QTest::newRow("large whole number") << QVariant(qint64(1) << 52);
        QTest::newRow("fraction") << QVariant(20.5);
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("list") << QVariant(QStringList{"okcoin", "huobi"});
        QTest::newRow("map") << QVariant(
            QVariantMap{{"btc", QStringList{"mtgox"}},
                        {"ltc", QStringList{}},
                        {"rule", QVariantMap{{"invalid", false}, {"price", "150"}}}});
    }

    void reopenSeesValues()
    {
        QFETCH(QVariant, value);
        QVariant before;
        {
            SettingsStore store(m_path);
            store.setValue("key", value);
            before = store.value("key");
            QVERIFY(store.synchronize());
        }
        SettingsStore reopened(m_path);
        const QVariant after = reopened.value("key");
        // The same shape before and after the trip through the file.
        QCOMPARE(after, before);
        QCOMPARE(QJsonValue::fromVariant(after), QJsonValue::fromVariant(value));
        if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
            QCOMPARE(after.toLongLong(), value.toLongLong());
            QCOMPARE(after.toInt(), value.toInt());
        }
    }

    void savesWithoutSynchronize()
    {
        SettingsStore store(m_path);
        store.setValue("userInterval", 20.0);
        QVERIFY(!QFile::exists(m_path));
        // Once the event loop runs.
        QTRY_VERIFY(fileObject(m_path).has_value());
        QCOMPARE(fileObject(m_path)->value("userInterval").toDouble(), 20.0);
    }

    void savesWhenDestroyed()
    {
        {
            SettingsStore store(m_path);
            store.setValue("kept", "yes");
        }
        QCOMPARE(fileObject(m_path)->value("kept").toString(), QString("yes"));
    }

    void fileExistedAtOpen_data()
    {
        // What is on disk before the store is made; null: nothing.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("existed");
        QTest::newRow("no file: a first start") << QByteArray() << false;
        QTest::newRow("an empty object") << QByteArray("{}") << true;
        QTest::newRow("values") << QByteArray(R"({"userInterval": 30})") << true;
        QTest::newRow("damaged") << QByteArray("{\"userInterval\":") << true;
    }

    void fileExistedAtOpen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, existed);
        if (!bytes.isNull()) {
            writeBytes(m_path, bytes);
        }
        SettingsStore store(m_path);
        QCOMPARE(store.fileExistedAtOpen(), existed);
        // What the store writes itself does not change what it found.
        store.setValue(SettingsKeys::UserInterval, 25);
        QVERIFY(store.synchronize());
        QVERIFY(QFile::exists(m_path));
        QCOMPARE(store.fileExistedAtOpen(), existed);
        QVERIFY(SettingsStore(m_path).fileExistedAtOpen());
    }

    void damagedFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("truncated") << QByteArray("{\"KTVXDefaultCurrency\": \"USD\",");
        QTest::newRow("array") << QByteArray("[\"USD\"]\n");
        QTest::newRow("scalar") << QByteArray("42");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{}", 5);
    }

    void damagedFileIsKeptAside()
    {
        QFETCH(QByteArray, bytes);
        writeBytes(m_path, bytes);
        // One line that says why.
        const QRegularExpression warning(
            "^settings: .*settings.json is damaged \\((.+ at byte [0-9]+|not a JSON object)\\); "
            "kept it as .*settings.json.corrupt-[0-9TZ-]+ and started empty$");
        QTest::ignoreMessage(QtWarningMsg, warning);
        SettingsStore store(m_path);
        QVERIFY(!store.value("KTVXDefaultCurrency").isValid());

        const auto asideFiles = [&] {
            return entriesBeside(m_path).filter(QRegularExpression("^settings.json.corrupt-"));
        };
        QCOMPARE(asideFiles().size(), 1);
        const QString aside = QFileInfo(m_path).absolutePath() + "/" + asideFiles().first();
        QCOMPARE(readBytes(aside), bytes);
        QVERIFY(!QFile::exists(m_path));

        store.setValue("KTVXDefaultCurrency", "CNY");
        QVERIFY(store.synchronize());
        QCOMPARE(*fileObject(m_path), QJsonObject({{"KTVXDefaultCurrency", "CNY"}}));
        QCOMPARE(readBytes(aside), bytes);

        // A second damage within the same second gets a name of its own.
        writeBytes(m_path, "garbage");
        QTest::ignoreMessage(QtWarningMsg, warning);
        SettingsStore again(m_path);
        QCOMPARE(asideFiles().size(), 2);
        QCOMPARE(readBytes(aside), bytes);
    }

    // The file is damaged (a hand edit, another program) at some moment
    // between this store's read and its next write: whenever that write
    // comes, the damaged file is kept aside, never written over, and what
    // the store knew (the user's rules among it) is written back.
    void damageWhileRunningKeepsWhatWasKnown_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("changes"); // the store writes "b" after the damage
        QTest::newRow("written, damaged, read") << "read" << false;
        QTest::newRow("read, damaged, changed, flushed") << "read-change" << true;
        QTest::newRow("changed, damaged, flushed") << "change-flush" << true;
        QTest::newRow("changed, damaged, saved by the event loop") << "change-loop" << true;
        QTest::newRow("changed, damaged, store closed") << "change-close" << true;
        QTest::newRow("in a batch: read, damaged, changed, flushed") << "batch" << true;
        QTest::newRow("opened, damaged, changed, flushed") << "open-change" << true;
        QTest::newRow("alert check: read the rules, damaged, marked one fired")
            << "alert-check" << true;
    }

    void damageWhileRunningKeepsWhatWasKnown()
    {
        QFETCH(QString, moment);
        QFETCH(bool, changes);
        const QVariantMap rules{{"r1", QVariantMap{{"agent", "OkCoin LTC"},
                                                   {"condition", "大于"},
                                                   {"currency", "RMB"},
                                                   {"price", "150"},
                                                   {"invalid", false}}},
                                {"r2", QVariantMap{{"agent", "火币"},
                                                   {"condition", "小于"},
                                                   {"currency", "RMB"},
                                                   {"price", "4000"},
                                                   {"invalid", false}}}};
        auto store = std::make_unique<SettingsStore>(m_path);
        store->setValue("a", "one");
        store->setValue(SettingsKeys::Notifier, rules);
        QVERIFY(store->synchronize());
        if (moment == "open-change") {
            store = std::make_unique<SettingsStore>(m_path);
        }
        // A hand edit that lost the closing brace.
        QByteArray damage = readBytes(m_path).trimmed();
        damage.chop(1);
        const auto damageFile = [&] { writeBytes(m_path, damage); };
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is damaged .* started empty$"));

        if (moment == "read") {
            damageFile();
            QCOMPARE(store->value("a"), QVariant("one"));
            QVERIFY(store->synchronize());
        } else if (moment == "read-change" || moment == "open-change") {
            QCOMPARE(store->value("a"), QVariant("one"));
            damageFile();
            store->setValue("b", 2);
            QVERIFY(store->synchronize());
        } else if (moment == "change-flush") {
            store->setValue("b", 2);
            damageFile();
            QVERIFY(store->synchronize());
        } else if (moment == "change-loop") {
            store->setValue("b", 2);
            damageFile();
            QTRY_VERIFY(fileObject(m_path).has_value());
        } else if (moment == "change-close") {
            store->setValue("b", 2);
            damageFile();
            store.reset();
        } else if (moment == "batch") {
            const SettingsStore::Batch batch(*store);
            QCOMPARE(store->value("a"), QVariant("one"));
            damageFile();
            store->setValue("b", 2);
            QVERIFY(store->synchronize());
        } else if (moment == "alert-check") {
            MarketQuote market;
            market.setLastPrice(Price::priceWithUsd("24.6", "151"));
            AlertCheck check(*store, [&](const QString &, const QString &) { damageFile(); });
            check.check({{"okcoin_ltc", market}});
            QVERIFY(store->synchronize());
        }

        QVariantMap expected{{"a", "one"}, {SettingsKeys::Notifier, rules}};
        if (moment == "alert-check") {
            QVariantMap fired = rules;
            QVariantMap r1 = fired.value("r1").toMap();
            r1.insert("invalid", true);
            fired.insert("r1", r1);
            expected.insert(SettingsKeys::Notifier, fired);
        } else if (changes) {
            expected.insert("b", 2);
        }
        const std::optional<QJsonObject> written = fileObject(m_path);
        QVERIFY2(written, "the settings file is gone or no JSON object");
        QCOMPARE(*written, QJsonObject::fromVariantMap(expected));
        const QStringList aside = entriesBeside(m_path).filter("corrupt");
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readBytes(QFileInfo(m_path).absolutePath() + "/" + aside.first()), damage);
        if (store) {
            QCOMPARE(store->dictionaryValue(SettingsKeys::Notifier)->keys(),
                     QStringList({"r1", "r2"}));
        }
    }

    // Damaged and mended again before the write: nothing to keep aside, and
    // the mended file's own additions stay.
    void damageMendedBeforeTheWrite()
    {
        SettingsStore store(m_path);
        store.setValue("a", "one");
        QVERIFY(store.synchronize());
        store.setValue("b", 2);
        writeBytes(m_path, "{\"a\": \"one\", \"c\": ");
        writeBytes(m_path, "{\"a\": \"one\", \"c\": \"by hand\"}");
        QVERIFY(store.synchronize());
        QCOMPARE(*fileObject(m_path), QJsonObject({{"a", "one"}, {"b", 2}, {"c", "by hand"}}));
        QCOMPARE(entriesBeside(m_path).filter("corrupt").size(), 0);
    }

    void keepAsideFailureWarnsOnce()
    {
        // /proc refuses both link and rename, even to root: a damaged file
        // that cannot be moved.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QVERIFY(QFile::link("/proc/version", m_path));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^settings: .* is damaged \\(.*\\) and cannot be "
                                                "kept aside \\(.*\\); leaving it alone$"));
        SettingsStore store(m_path);
        store.setValue("a", 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^settings: cannot write "));
        QVERIFY(!store.synchronize());
        QTest::failOnWarning(QRegularExpression("cannot"));
        for (int i = 0; i < 3; ++i) {
            store.setValue("a", i);
            QVERIFY(!store.synchronize());
        }
        QCOMPARE(store.value("a").toLongLong(), 2);
    }

    void secondStoreOnTheSameFile()
    {
        SettingsStore a(m_path);
        SettingsStore b(m_path);
        a.setValue("x", "from a");
        QVERIFY(a.synchronize());
        QCOMPARE(b.value("x"), QVariant("from a"));

        // Each write keeps the keys the other one wrote.
        b.setValue("y", "from b");
        a.setValue("z", "from a");
        QVERIFY(b.synchronize());
        QVERIFY(a.synchronize());
        QCOMPARE(*fileObject(m_path),
                 QJsonObject({{"x", "from a"}, {"y", "from b"}, {"z", "from a"}}));
        QCOMPARE(b.value("z"), QVariant("from a"));

        // Removal is a change too.
        b.removeValue("x");
        QVERIFY(b.synchronize());
        a.setValue("w", 1);
        QVERIFY(a.synchronize());
        QCOMPARE(*fileObject(m_path), QJsonObject({{"y", "from b"}, {"z", "from a"}, {"w", 1}}));
        QVERIFY(!a.value("x").isValid());

        // A rewrite of the same size is still seen.
        a.setValue("y", "FROM A");
        QVERIFY(a.synchronize());
        QCOMPARE(b.value("y"), QVariant("FROM A"));
    }

    void batchSeesOneStateOfTheFile()
    {
        SettingsStore a(m_path);
        SettingsStore b(m_path);
        a.setValue("x", 1);
        QVERIFY(a.synchronize());
        {
            const SettingsStore::Batch batch(b);
            QCOMPARE(b.value("x"), QVariant(1.0));
            a.setValue("x", 2);
            a.setValue("y", "new");
            QVERIFY(a.synchronize());
            {
                const SettingsStore::Batch inner(b);
                QCOMPARE(b.value("x"), QVariant(1.0));
            }
            QVERIFY(!b.value("y").isValid());
            // A write of ours inside the batch keeps the other's keys.
            b.setValue("z", true);
            QVERIFY(b.synchronize());
        }
        QCOMPARE(b.value("x"), QVariant(2.0));
        QCOMPARE(*fileObject(m_path), QJsonObject({{"x", 2}, {"y", "new"}, {"z", true}}));
        // The next batch looks again.
        a.setValue("x", 3);
        QVERIFY(a.synchronize());
        const SettingsStore::Batch batch(b);
        QCOMPARE(b.value("x"), QVariant(3.0));
    }

    // A queued call may hold a batch past the store's end.
    void batchOutlivesItsStore()
    {
        auto store = std::make_unique<SettingsStore>(m_path);
        store->setValue("x", 1);
        const auto batch = std::make_unique<const SettingsStore::Batch>(*store);
        store.reset();
        QCOMPARE(*fileObject(m_path), QJsonObject({{"x", 1}}));
    }

    void secondProcessOnTheSameFile()
    {
        SettingsStore store(m_path);
        store.setValue("mine", "pending");
        QVERIFY(runChildProcess({"set", m_path, "theirs", "\"child\""}));
        // Their completed write shows; my pending change is not lost.
        QCOMPARE(store.value("theirs"), QVariant("child"));
        QCOMPARE(store.value("mine"), QVariant("pending"));
        QVERIFY(store.synchronize());
        QCOMPARE(*fileObject(m_path), QJsonObject({{"mine", "pending"}, {"theirs", "child"}}));

        QVERIFY(runChildProcess({"remove", m_path, "mine"}));
        QVERIFY(!store.value("mine").isValid());
        store.setValue("later", 2);
        QVERIFY(store.synchronize());
        QCOMPARE(*fileObject(m_path), QJsonObject({{"theirs", "child"}, {"later", 2}}));
    }

    void fileIsTheUsersAlone()
    {
        writeBytes(m_path, "{}");
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther));
        SettingsStore store(m_path);
        store.setValue("a", 1);
        QVERIFY(store.synchronize());
        QCOMPARE(modeOf(m_path), 0600u);

        const QString fresh = m_dir.filePath("fresh/Tarvex/settings.json");
        SettingsStore other(fresh);
        other.setValue("a", 1);
        QVERIFY(other.synchronize());
        QCOMPARE(modeOf(fresh), 0600u);
        QCOMPARE(modeOf(QFileInfo(fresh).absolutePath()), 0700u);
    }

    void symlinkedFileStaysALink()
    {
        const QString target = m_dir.filePath("dotfiles/tarvex.json");
        writeBytes(target, "{\"a\": 1}");
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QVERIFY(QFile::link(target, m_path));
        SettingsStore store(m_path);
        QCOMPARE(store.value("a").toLongLong(), 1);
        store.setValue("b", 2);
        QVERIFY(store.synchronize());
        QVERIFY(QFileInfo(m_path).isSymLink());
        QCOMPARE(*fileObject(target), QJsonObject({{"a", 1}, {"b", 2}}));
        QCOMPARE(modeOf(target), 0600u);
        QCOMPARE(entriesBeside(target), QStringList{"tarvex.json"});
    }

    void damagedSymlinkedFileKeepsTheLink()
    {
        const QString target = m_dir.filePath("dotfiles-damaged/tarvex.json");
        writeBytes(target, "{\"a\": ");
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QVERIFY(QFile::link(target, m_path));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is damaged .* kept it as"));
        SettingsStore store(m_path);
        QVERIFY(!store.value("a").isValid());
        // The damaged bytes sit beside the target; the link is untouched.
        const QStringList beside = entriesBeside(target);
        QCOMPARE(beside.size(), 1);
        QVERIFY(beside.first().startsWith("tarvex.json.corrupt-"));
        QCOMPARE(readBytes(QFileInfo(target).dir().filePath(beside.first())), "{\"a\": ");
        QVERIFY(QFileInfo(m_path).isSymLink());
        store.setValue("b", 2);
        QVERIFY(store.synchronize());
        QVERIFY(QFileInfo(m_path).isSymLink());
        QCOMPARE(*fileObject(target), QJsonObject({{"b", 2}}));
    }

    void leavesNoTemporaryFiles()
    {
        // As a killed writer would have left it.
        writeBytes(m_path, "{\"a\": 1}");
        writeBytes(m_path + ".tmp-4242", "{\"half\": ");
        SettingsStore store(m_path);
        QCOMPARE(entriesBeside(m_path), QStringList{"settings.json"});
        QCOMPARE(store.value("a").toLongLong(), 1);
        for (int i = 0; i < 5; ++i) {
            store.setValue("a", i);
            QVERIFY(store.synchronize());
        }
        QCOMPARE(entriesBeside(m_path), QStringList{"settings.json"});
    }

    void killedWriterNeverDamagesTheFile()
    {
        for (int round = 0; round < 20; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(QCoreApplication::applicationFilePath(), {"--child", "hammer", m_path});
            QVERIFY(child.waitForReadyRead(30000));
            // Kill it somewhere in the middle of some write.
            QThread::usleep(unsigned(1000 + round * 397));
            child.kill();
            QVERIFY(child.waitForFinished(30000));
            const auto object = fileObject(m_path);
            QVERIFY2(object.has_value(), qPrintable(QString("round %1").arg(round)));
            QVERIFY(object->contains("counter"));
        }
        SettingsStore store(m_path);
        store.setValue("after", true);
        QVERIFY(store.synchronize());
        QCOMPARE(entriesBeside(m_path), QStringList{"settings.json"});
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0) {
        return runChild(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestSettingsStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSettingsStore.moc"
