#pragma once

#include <QString>

namespace TestSupport {
// Path of a file under tests/data.
QString dataPath(const QString &name);
} // namespace TestSupport
