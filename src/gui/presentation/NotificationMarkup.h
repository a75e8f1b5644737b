#pragma once

#include <QString>

// A notification server that advertises "body-markup" reads the body as
// markup: "&", "<" and ">" must then be written as entities.
QString escapedForNotificationMarkup(const QString &text);
