#include "TerminalOutput.h"

#include <algorithm>
#include <unistd.h>

namespace {

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

} // namespace

TerminalOutput::TerminalOutput(FILE *out)
    : m_out(out)
{
    m_terminal = ::isatty(::fileno(out)) == 1;
    m_color = m_terminal && qEnvironmentVariableIsEmpty("NO_COLOR");
}

QString TerminalOutput::visible(const QString &text)
{
    const auto isControl = [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
    };
    if (std::none_of(text.begin(), text.end(), isControl)) {
        return text;
    }
    QString result;
    result.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (isControl(c)) {
            result += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QChar(u'0'));
        } else {
            result += c;
        }
    }
    return result;
}

int TerminalOutput::displayWidth(const QString &text)
{
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        width += isWide(c) ? 2 : 1;
    }
    return width;
}

QString TerminalOutput::pad(const QString &text, int width, bool alignRight)
{
    const QString blanks(qMax(0, width - displayWidth(text)), u' ');
    return alignRight ? blanks + text : text + blanks;
}

QString TerminalOutput::colored(const QString &text, const QColor &color)
{
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    if (rgb == 0xFFFFFF || rgb == 0x000000) {
        return text;
    }
    return QStringLiteral("\x1b[%1m").arg(colorCode(color, trueColor())) + text +
           QStringLiteral("\x1b[0m");
}

bool TerminalOutput::trueColor()
{
    const QByteArray colorTerm = qgetenv("COLORTERM");
    return colorTerm == "truecolor" || colorTerm == "24bit";
}

QString TerminalOutput::colorCode(const QColor &color, bool trueColor)
{
    if (trueColor) {
        return QStringLiteral("38;2;%1;%2;%3")
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue());
    }
    // The nearest entry of the 6x6x6 cube of 256-colour terminals.
    const auto level = [](int component) {
        constexpr int kLevels[] = {0, 95, 135, 175, 215, 255};
        int best = 0;
        for (int i = 1; i < 6; ++i) {
            if (qAbs(kLevels[i] - component) < qAbs(kLevels[best] - component)) {
                best = i;
            }
        }
        return best;
    };
    const int index = 16 + 36 * level(color.red()) + 6 * level(color.green()) + level(color.blue());
    return QStringLiteral("38;5;%1").arg(index);
}

void TerminalOutput::showFrame(const QString &frame)
{
    if (m_terminal) {
        // Home and clear below: the frame, and any error printed under the
        // previous one, give way to the new frame.
        write(QStringLiteral("\x1b[H\x1b[J"));
    } else if (m_shownFrame) {
        write(QStringLiteral("\n"));
    }
    m_shownFrame = true;
    write(frame);
}

void TerminalOutput::write(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    std::fflush(m_out);
}
