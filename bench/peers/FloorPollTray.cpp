// The floor of a refresh: the least a Qt tray program does to show a polled
// price. Every 5 s it asks $TARVEX_BASE_URL for the ticker document over one
// kept connection (plain bytes, no compression), takes the number after the
// OkCoin LTC market's "last" yuan price without parsing the rest, and draws it
// into its icon when it changed. No error handling beyond reconnecting.
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QUrl base(
        qEnvironmentVariable("TARVEX_BASE_URL", QStringLiteral("http://127.0.0.1:8642/")));
    const QByteArray request = "GET " + base.path().toLatin1() +
                               "get_user_tickers HTTP/1.1\r\nHost: " + base.host().toLatin1() +
                               "\r\n\r\n";
    QSystemTrayIcon tray;
    QTcpSocket socket;
    QByteArray reply;
    QString shown;

    auto draw = [&](const QString &text) {
        QPixmap pixmap(22, 22);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QFont font = QApplication::font();
        font.setPixelSize(9);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, text);
        painter.end();
        tray.setIcon(QIcon(pixmap));
        tray.show();
    };
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        reply += socket.readAll();
        const qsizetype headEnd = reply.indexOf("\r\n\r\n");
        const qsizetype lengthAt = reply.indexOf("Content-Length: ");
        if (headEnd < 0 || lengthAt < 0) {
            return;
        }
        const qsizetype length = reply.mid(lengthAt + 16, 12).split('\r').first().toLongLong();
        if (reply.size() < headEnd + 4 + length) {
            return;
        }
        const qsizetype market = reply.indexOf("\"okcoin_ltc\"", headEnd);
        const qsizetype last = reply.indexOf("\"last\":{\"cny\":", market);
        if (market >= 0 && last >= 0) {
            const double price = reply.mid(last + 15, 24).split(',').first().toDouble();
            const QString text = QStringLiteral("\uFFE5%1").arg(qint64(price));
            if (text != shown) {
                shown = text;
                draw(text);
            }
        }
        reply.clear();
    });
    auto poll = [&] {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            socket.abort();
            socket.connectToHost(base.host(), quint16(base.port(80)));
            if (!socket.waitForConnected(2000)) {
                return;
            }
        }
        reply.clear();
        socket.write(request);
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, poll);
    timer.start(5000);
    poll();
    return app.exec();
}
