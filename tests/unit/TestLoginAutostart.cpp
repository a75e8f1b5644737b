#include "preferences/LoginAutostart.h"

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

    // `before` null: no file; `after` null: no file left.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("wasEnabled");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("absent, on: ours written") << QByteArray() << false << true << ours;
    QTest::newRow("absent, off: nothing") << QByteArray() << false << false << QByteArray();
    QTest::newRow("ours, off: removed") << ours << true << false << QByteArray();
    QTest::newRow("edited, on: kept as it is") << kEdited << true << true << kEdited;
    QTest::newRow("edited, off: hidden, edits kept") << kEdited << true << false << hiddenEdited;
    QTest::newRow("hidden, on: shown again, edits kept")
        << hiddenEdited << false << true << kEdited;
    QTest::newRow("hidden, off: left alone") << hiddenEdited << false << false << hiddenEdited;
    QTest::newRow("hidden below, other group untouched")
        << hiddenLater << false << true
        << QByteArray(kEdited + "[Desktop Action x]\nHidden=false\n");
    QTest::newRow("not a desktop entry, on: replaced")
        << QByteArray("garbage\n") << false << true << ours;
    QTest::newRow("not a desktop entry, off: left alone")
        << QByteArray("garbage\n") << false << false << QByteArray("garbage\n");
}

void TestLoginAutostart::turnOnAndOff()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, enable);
    QFETCH(QByteArray, after);
    LoginAutostart autostart(kTarvex, m_dir->path());
    if (!before.isNull()) {
        writeFile(autostart.entryPath(), before);
    }
    QTEST(autostart.isEnabled(), "wasEnabled");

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
