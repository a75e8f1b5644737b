#pragma once

#include <QString>

namespace TestSupport {
// Leaves a socket file at `path` as a server that ended without removing it
// does: bound, then closed, so nothing answers there. False where it could
// not be made (a path too long for a socket address included).
bool makeStaleSocket(const QString &path);
} // namespace TestSupport
