/*
 * Stores what each setter was given in public fields, so that a test can read back the latest
 * state, and logs most changes as short strings in call order.
 */
#include "FakeStatusItemHost.h"

FakeStatusItemHost::FakeStatusItemHost(QObject *parent)
    : StatusItemHost(parent)
{}

void FakeStatusItemHost::setLength(int value)
{
    length = value;
    calls << QStringLiteral("length %1").arg(value);
}

void FakeStatusItemHost::setLabel(const QString &value, const QColor &valueColor,
                                  const QFont &valueFont)
{
    text = value;
    color = valueColor;
    // A plain label drops the colour runs of an earlier one.
    runs.clear();
    font = valueFont;
    // A null text means icon mode; an empty but non-null one is logged as a label.
    calls << (value.isNull() ? QStringLiteral("icon mode") : QStringLiteral("label ") + value);
}

void FakeStatusItemHost::setIcon(const QIcon &value)
{
    icon = value;
    calls << QStringLiteral("icon");
}

void FakeStatusItemHost::setHighlighted(bool value)
{
    highlighted = value;
    calls << QStringLiteral("highlight %1").arg(value);
}

void FakeStatusItemHost::setToolTip(const QString &value)
{
    // Kept as latest value only, with no entry in calls.
    toolTip = value;
}

bool FakeStatusItemHost::showMessage(const QString &title, const QString &body)
{
    // A refused message leaves no trace in messages.
    if (!supportsMessages) {
        return false;
    }
    messages << title + QStringLiteral(": ") + body;
    return true;
}
