// A settings file replaced under a running store by arbitrary bytes (a hand
// edit, another program), then a write. A file that is a JSON object keeps
// every key it had; any other file is kept aside byte for byte, and what the
// store knew before survives in the new file.
#include "FuzzSupport.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool replace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QJsonObject objectIn(const QString &path)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(contents(path), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject());
    return document.object();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    FUZZ_CHECK(replace(path, R"({"known": "before", "userInterval": 20})"));

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const bool damaged = error.error != QJsonParseError::NoError || !document.isObject();
    {
        SettingsStore store(path);
        FUZZ_CHECK(store.value(QStringLiteral("known")).toString() == u"before");
        FUZZ_CHECK(replace(path, bytes));
        store.setValue(QStringLiteral("written"), QStringLiteral("now"));
        FUZZ_CHECK(store.synchronize());
    }

    const QJsonObject after = objectIn(path);
    FUZZ_CHECK(after.value(u"written").toString() == u"now");
    const QStringList aside =
        QDir(dir.path())
            .entryList({QStringLiteral("settings.json.corrupt-*")}, QDir::Files | QDir::Hidden);
    if (damaged) {
        FUZZ_CHECK(aside.size() == 1);
        FUZZ_CHECK(contents(dir.filePath(aside.first())) == bytes);
        FUZZ_CHECK(after.value(u"known").toString() == u"before");
        FUZZ_CHECK(after.value(u"userInterval").toDouble() == 20);
        return 0;
    }
    FUZZ_CHECK(aside.isEmpty());
    // Qt 6.4 drops a U+FEFF that starts a JSON string written without
    // escapes, as its own writer writes them: such text changes at every read.
    if (QJsonDocument(document.object()).toJson().contains("\xef\xbb\xbf")) {
        return 0;
    }
    // The other writer's keys, with their values, and ours.
    const QVariantMap before = document.object().toVariantMap();
    const QVariantMap written = after.toVariantMap();
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (it.key() == u"written") {
            continue;
        }
        FUZZ_CHECK(written.contains(it.key()));
        FUZZ_CHECK(written.value(it.key()) == it.value());
    }
    FUZZ_CHECK(written.size() ==
               before.size() + (before.contains(QStringLiteral("written")) ? 0 : 1));
    return 0;
}
