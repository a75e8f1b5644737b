#include "CurlTool.h"

#include "ScopedCurlEnvironment.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

QString curlPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("curl"));
}

} // namespace

bool CurlTool::isInstalled()
{
    return !curlPath().isEmpty();
}

bool CurlTool::fetch(const QUrl &url, const QStringList &assignments)
{
    if (!isInstalled()) {
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : ScopedCurlEnvironment::names()) {
        environment.remove(name);
    }
    for (const QString &assignment : assignments) {
        const qsizetype equals = assignment.indexOf('=');
        environment.insert(assignment.left(equals), assignment.mid(equals + 1));
    }
    QProcess curl;
    curl.setProcessEnvironment(environment);
    curl.start(curlPath(), {"-q", "--silent", "--output", "/dev/null", "--max-time", "10",
                            url.toString(QUrl::FullyEncoded)});
    const bool ended = QTest::qWaitFor([&] { return curl.state() == QProcess::NotRunning; }, 15000);
    if (!ended) {
        curl.kill();
        curl.waitForFinished();
    }
    return ended && curl.exitStatus() == QProcess::NormalExit;
}
