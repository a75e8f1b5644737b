// The floor: the least a Qt tray program does. It shows one icon, or with
// --text draws "￥149" into it once, and then idles. No network, no table.
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    if (app.arguments().contains(QStringLiteral("--text"))) {
        QPainter painter(&pixmap);
        QFont font = QApplication::font();
        font.setPixelSize(9);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("\uFFE5149"));
    } else {
        pixmap.fill(Qt::white);
    }
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();
    return app.exec();
}
