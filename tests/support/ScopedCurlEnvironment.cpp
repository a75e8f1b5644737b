#include "ScopedCurlEnvironment.h"

const QStringList &ScopedCurlEnvironment::names()
{
    static const QStringList names = {
        "http_proxy", "HTTP_PROXY", "https_proxy",    "HTTPS_PROXY",   "all_proxy",    "ALL_PROXY",
        "no_proxy",   "NO_PROXY",   "CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR",
    };
    return names;
}

ScopedCurlEnvironment::ScopedCurlEnvironment(const QStringList &assignments)
{
    for (const QString &name : names()) {
        const QByteArray key = name.toLatin1();
        m_saved.append({key, qEnvironmentVariableIsSet(key.constData())
                                 ? std::optional<QByteArray>(qgetenv(key.constData()))
                                 : std::nullopt});
        qunsetenv(key.constData());
    }
    for (const QString &assignment : assignments) {
        const qsizetype equals = assignment.indexOf('=');
        qputenv(assignment.left(equals).toLatin1().constData(),
                assignment.mid(equals + 1).toLocal8Bit());
    }
}

ScopedCurlEnvironment::~ScopedCurlEnvironment()
{
    for (const auto &[name, value] : std::as_const(m_saved)) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}
