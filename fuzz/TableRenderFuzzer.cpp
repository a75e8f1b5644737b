// The headless table over arbitrary ticker documents, with every market of
// the catalogue selected. Whatever the server sends, the text holds one line
// per row and no control character but our own colours and line ends, and
// the JSON line still reads back as the server's time.
#include "FuzzSupport.h"
#include "TableCommand.h"
#include "TerminalOutput.h"
#include "market/MarketCatalogue.h"
#include "market/TickerClient.h"
#include "presentation/MarketTableModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

qsizetype controlCharacters(const QString &text)
{
    return std::count_if(text.begin(), text.end(), [](QChar c) {
        return c != u'\n' && (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f));
    });
}

// The text without our own SGR colour sequences. By hand: QRegularExpression
// matches nothing in text that is not valid UTF-16, and the server may send a
// lone surrogate.
QString withoutOurColours(const QString &text)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\x1b' && i + 1 < text.size() && text[i + 1] == u'[') {
            qsizetype j = i + 2;
            while (j < text.size() && (text[j].isDigit() || text[j] == u';')) {
                ++j;
            }
            if (j < text.size() && text[j] == u'm') {
                i = j;
                continue;
            }
        }
        result += text[i];
    }
    return result;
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
        TickerClient::decodeTickerDocument(FuzzSupport::bytes(data, size));
    if (!snapshot) {
        return 0;
    }
    QStringList btc;
    QStringList ltc;
    for (const QString &key : MarketCatalogue::marketKeys()) {
        (MarketCatalogue::isLitecoinKey(key) ? ltc : btc).append(key);
    }
    const DisplayCurrency currency = size % 2 ? DisplayCurrency::Usd : DisplayCurrency::Cny;
    MarketTableModel model(btc, ltc, currency);
    model.setRecords(snapshot->records);
    model.setRate(snapshot->rate);
    const TableFooter footer =
        TableFooter::of({*snapshot, true, std::nullopt, QStringLiteral("http://127.0.0.1:8642/"),
                         btc + ltc, currency});

    for (const bool color : {false, true}) {
        const QString text = TableCommand::renderText(model, snapshot->updateTime, color, footer);
        // The footer's lines are one line each, whatever the server's texts hold.
        FUZZ_CHECK(text.count(u'\n') == model.rowCount() + 1 + footer.lines().size());
        FUZZ_CHECK(controlCharacters(withoutOurColours(text)) == 0);
    }

    const QString line = TerminalOutput::visible(QString::fromUtf8(
        QJsonDocument(TableCommand::renderJson(model, snapshot->updateTime, footer))
            .toJson(QJsonDocument::Compact)));
    FUZZ_CHECK(controlCharacters(line) == 0);
    QJsonParseError error{};
    const QJsonDocument back = QJsonDocument::fromJson(line.toUtf8(), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError);
    FUZZ_CHECK(back.object().value(u"updateTime").toString() ==
               MarketTableModel::updateTimeText(snapshot->updateTime));
    return 0;
}
