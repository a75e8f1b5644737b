#pragma once

#include <QString>

// What the user reads for a rule's stored texts. The stored texts ("大于",
// "小于") stay the design's in every language; only their labels change.
class AlertLabels
{
public:
    AlertLabels() = delete;

    // The label of a stored condition; a text of no known condition shows
    // as itself.
    static QString conditionLabel(const QString &condition);
};
