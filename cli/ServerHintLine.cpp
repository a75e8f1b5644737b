#include "ServerHintLine.h"

#include "market/FetchError.h"
#include "market/ServerStartHint.h"

ServerHintLine::ServerHintLine(bool defaultAddress, FILE *to)
    : m_enabled(defaultAddress)
    , m_to(to)
{}

void ServerHintLine::afterFailure(const FetchError &error)
{
    // A reply with a status came from a server: one runs there.
    if (!m_enabled || error.status != 0) {
        return;
    }
    m_enabled = false;
    const QByteArray line = ServerStartHint::text().toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), m_to);
    std::fflush(m_to);
}
