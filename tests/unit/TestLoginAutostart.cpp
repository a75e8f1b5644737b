#include "settings/LoginAutostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

const char *const kTarvex = "/usr/bin/tarvex";

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// desktop-file-validate's verdict: empty when it has nothing to say.
QString validationProblems(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable("desktop-file-validate");
    if (tool.isEmpty()) {
        return "desktop-file-validate is not installed (desktop-file-utils)";
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, {path});
    if (!process.waitForFinished(30000)) {
        return "desktop-file-validate did not finish";
    }
    const QString output = QString::fromUtf8(process.readAll()).trimmed();
    if (process.exitCode() != 0 && output.isEmpty()) {
        return "desktop-file-validate failed";
    }
    return output;
}

const QByteArray kEdited = "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Tarvex\n"
                           "Exec=/usr/bin/tarvex -platform xcb\n"
                           "X-GNOME-Autostart-Delay=10\n";

} // namespace

class TestLoginAutostart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void writesValidEntry_data();
    void writesValidEntry();
    void unusablePathIsRefused();
    void turnOnAndOff_data();
    void turnOnAndOff();
    void followsXdgConfigHome();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLoginAutostart::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestLoginAutostart::writesValidEntry_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QByteArray>("execLine");

    QTest::newRow("plain") << kTarvex << QByteArray("Exec=/usr/bin/tarvex");
    QTest::newRow("space") << "/opt/my apps/tarvex" << QByteArray("Exec=\"/opt/my apps/tarvex\"");
    QTest::newRow("percent, not a field code")
        << "/opt/100%/tarvex" << QByteArray("Exec=/opt/100%%/tarvex");
    // Quoting escapes ", `, $ and \; the string escape then doubles each \.
    QTest::newRow("shell characters")
        << "/opt/a\"b$c`d\\e;f/tarvex"
        << QByteArray("Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e;f/tarvex\"");
    QTest::newRow("not ASCII") << "/home/用户/bin/tarvex"
                               << QByteArray("Exec=/home/用户/bin/tarvex");
}

void TestLoginAutostart::writesValidEntry()
{
    QFETCH(QString, executable);
    LoginAutostart autostart(executable, m_dir->path());
    QVERIFY(!autostart.isEnabled());

    QVERIFY(autostart.setEnabled(true));

    const QString path = m_dir->path() + "/autostart/tarvex.desktop";
    QCOMPARE(autostart.entryPath(), path);
    const QList<QByteArray> lines = readFile(path).split('\n');
    QCOMPARE(lines.first(), "[Desktop Entry]");
    const auto exec = std::find_if(lines.begin(), lines.end(),
                                   [](const QByteArray &line) { return line.startsWith("Exec="); });
    QVERIFY(exec != lines.end());
    QTEST(*exec, "execLine");
    QCOMPARE(validationProblems(path), QString());
    QVERIFY(autostart.isEnabled());
}

void TestLoginAutostart::unusablePathIsRefused()
{
    for (const QString &executable : {QString("/opt/a\nb/tarvex"), QString()}) {
        LoginAutostart autostart(executable, m_dir->path());
        QVERIFY(!autostart.setEnabled(true));
        QVERIFY(!QFile::exists(autostart.entryPath()));
        QVERIFY(!autostart.isEnabled());
    }
}

void TestLoginAutostart::turnOnAndOff_data()
{
    const QByteArray ours = LoginAutostart(kTarvex, "/x").entryText();
    QByteArray hiddenEdited = kEdited;
    hiddenEdited.insert(hiddenEdited.indexOf('\n') + 1, "Hidden=true\n");
    QByteArray hiddenLater = kEdited + "Hidden = true\n[Desktop Action x]\nHidden=false\n";

    // `before` null: no file; `after` null: no file left. `atWrite`: the file
    // as someone else left it after it was read (the box shown) and before the
    // user's click; invalid: untouched, a null QByteArray: removed.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("wasEnabled");
    QTest::addColumn<QVariant>("atWrite");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QByteArray>("after");

    const QVariant untouched;
    QTest::newRow("absent, on: ours written") << QByteArray() << false << untouched << true << ours;
    QTest::newRow("absent, off: nothing")
        << QByteArray() << false << untouched << false << QByteArray();
    QTest::newRow("ours, off: removed") << ours << true << untouched << false << QByteArray();
    QTest::newRow("edited, on: kept as it is") << kEdited << true << untouched << true << kEdited;
    QTest::newRow("edited, off: hidden, edits kept")
        << kEdited << true << untouched << false << hiddenEdited;
    QTest::newRow("hidden, on: shown again, edits kept")
        << hiddenEdited << false << untouched << true << kEdited;
    QTest::newRow("hidden, off: left alone")
        << hiddenEdited << false << untouched << false << hiddenEdited;
    QTest::newRow("hidden below, other group untouched")
        << hiddenLater << false << untouched << true
        << QByteArray(kEdited + "[Desktop Action x]\nHidden=false\n");
    QTest::newRow("not a desktop entry, on: replaced")
        << QByteArray("garbage\n") << false << untouched << true << ours;
    QTest::newRow("not a desktop entry, off: left alone")
        << QByteArray("garbage\n") << false << untouched << false << QByteArray("garbage\n");

    // Changed between the read and the write: the write goes by the file as
    // it is then, and what the user (or the desktop's tool) put there stays.
    QTest::newRow("ours, edited by hand, off: hidden, edits kept")
        << ours << true << QVariant(kEdited) << false << hiddenEdited;
    QTest::newRow("ours, damaged by hand, off: left alone")
        << ours << true << QVariant(QByteArray("[Desktop Entr\nExec=/usr/bin/tarvex\n")) << false
        << QByteArray("[Desktop Entr\nExec=/usr/bin/tarvex\n");
    QTest::newRow("absent, then written by the desktop's tool, on: kept as it is")
        << QByteArray() << false << QVariant(kEdited) << true << kEdited;
    QTest::newRow("absent, then hidden by the desktop's tool, on: shown, edits kept")
        << QByteArray() << false << QVariant(hiddenEdited) << true << kEdited;
    QTest::newRow("hidden, then shown by the desktop's tool, off: hidden again")
        << hiddenEdited << false << QVariant(kEdited) << false << hiddenEdited;
    QTest::newRow("edited, then removed by the desktop's tool, off: nothing")
        << kEdited << true << QVariant(QByteArray()) << false << QByteArray();
    QTest::newRow("hidden, then removed by the desktop's tool, on: ours written")
        << hiddenEdited << false << QVariant(QByteArray()) << true << ours;
}

void TestLoginAutostart::turnOnAndOff()
{
    QFETCH(QByteArray, before);
    QFETCH(QVariant, atWrite);
    QFETCH(bool, enable);
    QFETCH(QByteArray, after);
    LoginAutostart autostart(kTarvex, m_dir->path());
    if (!before.isNull()) {
        writeFile(autostart.entryPath(), before);
    }
    QTEST(autostart.isEnabled(), "wasEnabled");
    if (atWrite.isValid()) {
        QFile::remove(autostart.entryPath());
        if (!atWrite.toByteArray().isNull()) {
            writeFile(autostart.entryPath(), atWrite.toByteArray());
        }
    }

    QVERIFY(autostart.setEnabled(enable));

    if (after.isNull()) {
        QVERIFY(!QFile::exists(autostart.entryPath()));
    } else {
        QCOMPARE(readFile(autostart.entryPath()), after);
    }
    QCOMPARE(autostart.isEnabled(), enable && !after.isNull());
    // Nothing but the entry is ever left in the folder.
    QCOMPARE(QDir(m_dir->path() + "/autostart").entryList(QDir::Files | QDir::Hidden).size(),
             after.isNull() ? 0 : 1);
}

void TestLoginAutostart::followsXdgConfigHome()
{
    qputenv("XDG_CONFIG_HOME", m_dir->path().toUtf8());
    LoginAutostart autostart;
    QCOMPARE(autostart.entryPath(), m_dir->path() + "/autostart/tarvex.desktop");
    QVERIFY(autostart.setEnabled(true));
    QVERIFY(readFile(autostart.entryPath())
                .contains("\nExec=" + QCoreApplication::applicationFilePath().toUtf8() + "\n"));
}

QTEST_GUILESS_MAIN(TestLoginAutostart)
#include "TestLoginAutostart.moc"
