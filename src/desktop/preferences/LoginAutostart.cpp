#include "preferences/LoginAutostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QByteArray kGroupHeader = QByteArrayLiteral("[Desktop Entry]");
const QByteArray kHiddenKey = QByteArrayLiteral("Hidden");

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

// A value of the "string" type: only the backslash needs its escape here,
// since control characters were refused before.
QString stringValue(const QString &text)
{
    QString value = text;
    value.replace(u'\\', QStringLiteral("\\\\"));
    return value;
}

// The path as the one argument of an Exec line: quoted when it holds a
// reserved character, "%" doubled so that it is never read as a field code,
// and the string escape on top, as the desktop entry specification orders.
QString execArgument(const QString &path)
{
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (const QChar c : path) {
        needsQuotes = needsQuotes || reserved.contains(c);
    }
    QString argument;
    if (needsQuotes) {
        argument.append(u'"');
        for (const QChar c : path) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
                argument.append(u'\\');
            }
            argument.append(c);
        }
        argument.append(u'"');
    } else {
        argument = path;
    }
    argument.replace(u'%', QStringLiteral("%%"));
    return stringValue(argument);
}

// The file's lines and where its [Desktop Entry] group lies.
struct EntryLines
{
    QList<QByteArray> lines;
    qsizetype header = -1; // the group's header line, -1 without one
    qsizetype end = 0;     // one past the group's last line

    explicit EntryLines(const QByteArray &text)
        : lines(text.split('\n'))
    {
        // split() leaves an empty last piece after a final newline.
        if (!lines.isEmpty() && lines.constLast().isEmpty()) {
            lines.removeLast();
        }
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            if (line.startsWith('[')) {
                if (header >= 0) {
                    end = i;
                    return;
                }
                if (line == kGroupHeader) {
                    header = i;
                }
            }
        }
        end = lines.size();
    }

    static QByteArray keyOf(const QByteArray &line)
    {
        const qsizetype equals = line.indexOf('=');
        if (line.trimmed().startsWith('#') || equals < 0) {
            return {};
        }
        return line.left(equals).trimmed();
    }

    bool isHidden() const
    {
        bool hidden = false;
        for (qsizetype i = header + 1; i < end; ++i) {
            const QByteArray &line = lines.at(i);
            if (keyOf(line) == kHiddenKey) {
                hidden = line.mid(line.indexOf('=') + 1).trimmed() == "true";
            }
        }
        return hidden;
    }

    // Takes every Hidden key out of the group, and puts "Hidden=true" in when asked.
    void setHidden(bool hidden)
    {
        for (qsizetype i = end - 1; i > header; --i) {
            if (keyOf(lines.at(i)) == kHiddenKey) {
                lines.removeAt(i);
                --end;
            }
        }
        if (hidden) {
            lines.insert(header + 1, QByteArray(kHiddenKey + "=true"));
            ++end;
        }
    }

    QByteArray text() const { return QByteArray(lines.join('\n') + '\n'); }
};

QByteArray readAll(const QString &path, bool *exists)
{
    QFile file(path);
    *exists = file.exists();
    if (!*exists || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

bool writeAtomically(const QString &path, const QByteArray &text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(text);
    return file.commit();
}

} // namespace

LoginAutostart::LoginAutostart(const QString &executable, const QString &configHome)
    : m_executable(executable)
    , m_entryPath(configHome + QStringLiteral("/autostart/tarvex.desktop"))
{}

QString LoginAutostart::defaultExecutable()
{
    return QCoreApplication::applicationFilePath();
}

QString LoginAutostart::defaultConfigHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QByteArray LoginAutostart::entryText() const
{
    if (m_executable.isEmpty() || hasControlCharacter(m_executable)) {
        return {};
    }
    // TryExec lets the session skip the entry once the program is gone.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Tarvex\n"
                                        "Comment=Bitcoin and Litecoin prices in the system tray\n"
                                        "Comment[zh_CN]=在系统托盘中显示比特币和莱特币行情\n"
                                        "Icon=tarvex\n"
                                        "TryExec=") +
                         stringValue(m_executable) + u'\n' + QStringLiteral("Exec=") +
                         execArgument(m_executable) + u'\n' +
                         QStringLiteral("Terminal=false\n"
                                        "StartupNotify=false\n");
    return text.toUtf8();
}

bool LoginAutostart::isEnabled() const
{
    bool exists = false;
    const EntryLines entry(readAll(m_entryPath, &exists));
    return exists && entry.header >= 0 && !entry.isHidden();
}

bool LoginAutostart::setEnabled(bool enabled)
{
    bool exists = false;
    const QByteArray current = readAll(m_entryPath, &exists);
    EntryLines entry(current);
    const bool isEntry = exists && entry.header >= 0;

    if (enabled) {
        if (isEntry && !entry.isHidden()) {
            return true;
        }
        if (isEntry) {
            entry.setHidden(false);
            return writeAtomically(m_entryPath, entry.text());
        }
        // Absent, or a file no session would start anyway: ours replaces it.
        const QByteArray text = entryText();
        return !text.isEmpty() && writeAtomically(m_entryPath, text);
    }

    if (!isEntry || entry.isHidden()) {
        return true;
    }
    if (current == entryText()) {
        return QFile::remove(m_entryPath);
    }
    entry.setHidden(true);
    return writeAtomically(m_entryPath, entry.text());
}
