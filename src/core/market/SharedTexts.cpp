#include "market/SharedTexts.h"

#include <QStringDecoder>
#include <cstring>

SharedTexts &SharedTexts::ofThisThread()
{
    thread_local SharedTexts texts;
    return texts;
}

QString SharedTexts::fromUtf8(std::string_view text)
{
    // QString::fromUtf8 drops a leading U+FEFF; the server sent it, so keep it.
    if (text.size() >= 3 && std::memcmp(text.data(), "\xef\xbb\xbf", 3) == 0) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    }
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
