#pragma once

#include <QColor>
#include <QString>
#include <cstdio>

// Text for a terminal: column widths that count CJK characters as two
// cells, optional true-colour escapes, and redrawing a frame in place.
class TerminalOutput
{
public:
    explicit TerminalOutput(FILE *out);

    // A terminal, and colours not switched off by NO_COLOR.
    bool useColor() const { return m_color; }
    bool isTerminal() const { return m_terminal; }

    // `text` with every control character (C0, DEL, C1) written as a JSON
    // \u escape, so that text from the server cannot move the cursor, clear
    // the screen or retitle the window. Leaves JSON text valid JSON.
    static QString visible(const QString &text);

    // The number of terminal cells `text` takes.
    static int displayWidth(const QString &text);
    // `text` padded with blanks to `width` cells, on the right or the left.
    static QString pad(const QString &text, int width, bool alignRight);
    // `text` in `color`; white and black are left to the terminal's own
    // foreground, which may be either.
    static QString colored(const QString &text, const QColor &color);
    // The SGR code of a foreground colour: exact where the terminal says it
    // has 24-bit colour ($COLORTERM), else the nearest of 256.
    static QString colorCode(const QColor &color, bool trueColor);
    static bool trueColor();

    // Writes a whole frame; on a terminal, a later frame replaces it.
    void showFrame(const QString &frame);
    void write(const QString &text);

private:
    FILE *m_out;
    bool m_terminal = false;
    bool m_color = false;
    bool m_shownFrame = false;
};
