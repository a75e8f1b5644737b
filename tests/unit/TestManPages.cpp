// The manual pages against the programs: every option a program's --help
// offers is in its page's synopsis, on the line of its command.

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

namespace {

// The SYNOPSIS section as plain lines of text, one entry per line break
// (".br"): the roff macros and escapes taken out.
QStringList synopsisEntries(const QString &page)
{
    QFile file(QStringLiteral(TARVEX_SOURCE_DIR "/packaging/man/") + page);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString source = QString::fromUtf8(file.readAll());
    const qsizetype start = source.indexOf("\n.SH SYNOPSIS\n");
    const qsizetype end = source.indexOf("\n.SH ", start + 1);
    if (start < 0 || end < 0) {
        return {};
    }
    QStringList entries;
    QString entry;
    const QStringList lines = source.mid(start, end - start).split(u'\n').mid(2);
    for (QString line : lines) {
        if (line == u".br") {
            entries << entry.simplified();
            entry.clear();
            continue;
        }
        line.remove(QRegularExpression("^\\.[A-Z]+ ?"));
        line.remove(u'"');
        line.replace("\\-", "-");
        entry += u' ' + line;
    }
    entries << entry.simplified();
    return entries;
}

// The long options of a --help text.
QStringList helpOptions(const QString &help)
{
    static const QRegularExpression option("^  (?:-[a-zA-Z], )?(--[a-z-]+)",
                                           QRegularExpression::MultilineOption);
    QStringList options;
    for (auto it = option.globalMatch(help); it.hasNext();) {
        options << it.next().captured(1);
    }
    return options;
}

bool names(const QString &entry, const QString &option)
{
    return QRegularExpression("(?<![\\w-])" + QRegularExpression::escape(option) + "(?![\\w-])")
        .match(entry)
        .hasMatch();
}

} // namespace

class TestManPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void synopsisListsEveryOption_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("page");
        // The synopsis entry of the command starts with it.
        QTest::addColumn<QString>("command");
        // Options the program takes that its command's --help does not list.
        QTest::addColumn<QStringList>("more");
        const QString cli = TARVEX_CLI_PATH;
        for (const char *command : {"snapshot", "table", "status"}) {
            QTest::addRow("tarvex-cli %s", command)
                << cli << QStringList{command, "--help"} << "tarvex-cli.1"
                << QString("tarvex-cli ") + command << QStringList{"--version"};
        }
        QTest::newRow("tarvex-tickerd")
            << QString(TARVEX_TICKERD_PATH) << QStringList{"--help"} << "tarvex-tickerd.1"
            << "tarvex-tickerd" << QStringList();
        QTest::newRow("tarvex") << QString(TARVEX_APP_PATH) << QStringList{"--help"} << "tarvex.1"
                                << "tarvex" << QStringList();
    }

    void synopsisListsEveryOption()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, page);
        QFETCH(QString, command);
        QFETCH(QStringList, more);
        QProcess help;
        help.start(program, arguments);
        QVERIFY(help.waitForFinished(10000));
        QCOMPARE(help.exitCode(), 0);
        const QStringList options =
            helpOptions(QString::fromUtf8(help.readAllStandardOutput())) + more;
        QVERIFY(options.contains("--help"));

        const QStringList entries = synopsisEntries(page);
        QVERIFY2(!entries.isEmpty(), qPrintable(page));
        // The entries of this command; --help and --version may have one of their own.
        QStringList own;
        for (const QString &entry : entries) {
            if (entry == command || entry.startsWith(command + u' ')) {
                own << entry;
            }
        }
        QVERIFY(!own.isEmpty());
        const QString commandEntry = own.first();
        for (const QString &option : options) {
            const bool general = option == u"--help" || option == u"--version";
            const QStringList where = general ? entries : QStringList{commandEntry};
            const bool named = std::any_of(where.cbegin(), where.cend(),
                                           [&](const QString &e) { return names(e, option); });
            QVERIFY2(named, qPrintable(page + u' ' + command + QStringLiteral(": ") + option));
        }
    }
};

QTEST_GUILESS_MAIN(TestManPages)
#include "TestManPages.moc"
