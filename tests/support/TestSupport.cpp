#include "TestSupport.h"

namespace TestSupport {
QString dataPath(const QString &name)
{
    return QStringLiteral(TARVEX_TEST_DATA "/") + name;
}
} // namespace TestSupport
