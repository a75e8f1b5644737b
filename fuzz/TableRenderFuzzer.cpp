// The headless table over arbitrary ticker documents, with every market of
// the catalogue selected. Whatever the server sends, the text holds one line
// per row and no control character but our own colours and line ends, and
// the JSON line still reads back as the server's time.
#include "FuzzSupport.h"
#include "cli/TableCommand.h"
#include "cli/TerminalOutput.h"
#include "market/TVXAPIClient.h"
#include "market/TVXData.h"
#include "popover/MarketTableModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace {

qsizetype controlCharacters(const QString &text)
{
    return std::count_if(text.begin(), text.end(), [](QChar c) {
        return c != u'\n' && (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f));
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<TickerSnapshot> snapshot =
        TVXAPIClient::decodeTickerDocument(FuzzSupport::bytes(data, size));
    if (!snapshot) {
        return 0;
    }
    QStringList btc;
    QStringList ltc;
    for (const QString &key : TVXData::agentKeys()) {
        (TVXData::isLitecoinKey(key) ? ltc : btc).append(key);
    }
    const QString currency = size % 2 ? QStringLiteral("USD") : QStringLiteral("CNY");
    MarketTableModel model(btc, ltc, currency);
    model.setRecords(snapshot->records);

    static const QRegularExpression ourColours(QStringLiteral("\\x1b\\[[0-9;]*m"));
    for (const bool color : {false, true}) {
        QString text = TableCommand::renderText(model, snapshot->updateTime, color);
        FUZZ_CHECK(text.count(u'\n') == model.rowCount() + 1);
        text.remove(ourColours);
        FUZZ_CHECK(controlCharacters(text) == 0);
    }

    const QString line = TerminalOutput::visible(
        QString::fromUtf8(QJsonDocument(TableCommand::renderJson(model, snapshot->updateTime))
                              .toJson(QJsonDocument::Compact)));
    FUZZ_CHECK(controlCharacters(line) == 0);
    QJsonParseError error{};
    const QJsonDocument back = QJsonDocument::fromJson(line.toUtf8(), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError);
    FUZZ_CHECK(back.object().value(u"updateTime").toString() ==
               MarketTableModel::updateTimeText(snapshot->updateTime));
    return 0;
}
