#include "statusbar/PopoverWindow.h"
#include "statusbar/StatusItem.h"
#include "support/FakeStatusItemHost.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QtTest>

namespace {
const QColor Rise(0x16, 0xA0, 0x85);
const QColor Fall(0xE7, 0x4C, 0x3C);

QIcon squareIcon(int side, QColor color)
{
    QPixmap pixmap(side, side);
    pixmap.fill(color);
    return QIcon(pixmap);
}

struct Item
{
    FakeStatusItemHost *host = nullptr;
    std::unique_ptr<StatusItem> popup;
};

Item makeItem(QWidget *content, const QIcon &image, const QIcon &alternate, const QString &text,
              std::optional<QColor> color)
{
    auto host = std::make_unique<FakeStatusItemHost>();
    FakeStatusItemHost *raw = host.get();
    auto popup =
        std::make_unique<StatusItem>(content, image, alternate, text, color, std::move(host));
    return {raw, std::move(popup)};
}

int fitted(const QString &text)
{
    return PriceLabel::fittedWidth(text, PriceLabel::systemFont());
}
} // namespace

class TestStatusItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void createdWithoutText_data();
    void createdWithoutText();
    void createdWithText_data();
    void createdWithText();
    void clicksToggleThePopover();
    void refreshWhileOpenStaysWhite();
    void refreshWithoutTextReturnsToIcon();
    void missingColourKeepsColour();
    void images_data();
    void images();
    void animatedFlag_data();
    void animatedFlag();
    void popoverHostsContent();
    void popoverPlacement_data();
    void popoverPlacement();
    void showMessageGoesThroughHost();
    void newHostShowsTheCurrentState();
    void bundledImagesLoad();

private:
    QIcon m_image;
    QIcon m_alternate;
    std::unique_ptr<QWidget> m_content;
};

void TestStatusItem::init()
{
    m_image = squareIcon(22, Qt::yellow);
    m_alternate = squareIcon(22, Qt::blue);
    m_content = std::make_unique<QWidget>();
    m_content->resize(400, 326);
}

void TestStatusItem::cleanup()
{
    m_content.reset();
}

void TestStatusItem::createdWithoutText_data()
{
    QTest::addColumn<std::optional<QColor>>("color");
    QTest::newRow("no colour") << std::optional<QColor>();
    QTest::newRow("colour ignored") << std::optional<QColor>(Fall);
}

void TestStatusItem::createdWithoutText()
{
    QFETCH(std::optional<QColor>, color);
    auto [host, popup] = makeItem(m_content.get(), m_image, m_alternate, QString(), color);

    QCOMPARE(popup->length(), 22);
    QCOMPARE(host->length, 22);
    QVERIFY(popup->priceLabel()->isHidden());
    QVERIFY(host->text.isNull());
    QCOMPARE(popup->priceLabel()->textColor(), QColor(Qt::black));
    QVERIFY(!popup->isActive());
    QVERIFY(popup->animated());
    QCOMPARE(host->icon.cacheKey(), m_image.cacheKey());
    QVERIFY(!popup->popover());
}

void TestStatusItem::createdWithText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::newRow("yuan, rise") << QString::fromUtf8("\uFFE527") << Rise;
    QTest::newRow("dollar, fall") << QStringLiteral("$812") << Fall;
    QTest::newRow("yuan, neutral") << QString::fromUtf8("\uFFE54123") << QColor(Qt::black);
    QTest::newRow("negative") << QStringLiteral("$-3") << Rise;
}

void TestStatusItem::createdWithText()
{
    QFETCH(QString, text);
    QFETCH(QColor, color);
    auto [host, popup] = makeItem(m_content.get(), m_image, m_alternate, text, color);

    const PriceLabel *label = popup->priceLabel();
    QVERIFY(!label->isHidden());
    QCOMPARE(label->text(), text);
    QCOMPARE(label->frame().topLeft(), QPoint(0, 3));
    QCOMPARE(label->frame().width(), fitted(text));
    QCOMPARE(popup->length(), label->frame().width());
    QCOMPARE(host->length, label->frame().width());
    QVERIFY(popup->length() > 22 || text.size() <= 2);
    QCOMPARE(label->textColor(), color);
    QCOMPARE(host->text, text);
    QCOMPARE(host->color, color);
    QCOMPARE(host->toolTip, text);
    QCOMPARE(label->font().pixelSize(), 14);
}

void TestStatusItem::clicksToggleThePopover()
{
    auto [host, popup] =
        makeItem(m_content.get(), m_image, m_alternate, QStringLiteral("$812"), Rise);

    host->click();
    PopoverWindow *first = popup->popover();
    QVERIFY(first);
    QVERIFY(first->isShown());
    QCOMPARE(first->content(), m_content.get());
    QVERIFY(first->geometry().top() > host->anchor.bottom());
    QVERIFY(popup->isActive());
    QVERIFY(host->highlighted);
    QCOMPARE(host->icon.cacheKey(), m_alternate.cacheKey());
    QCOMPARE(popup->priceLabel()->textColor(), QColor(Qt::white));
    QCOMPARE(host->color, QColor(Qt::white));

    host->click();
    QVERIFY(!first->isShown());
    QVERIFY(!popup->isActive());
    QVERIFY(!host->highlighted);
    QCOMPARE(host->icon.cacheKey(), m_image.cacheKey());
    QCOMPARE(popup->priceLabel()->textColor(), QColor(Qt::black));
    QCOMPARE(host->color, QColor(Qt::black));

    host->click();
    QCOMPARE(popup->popover(), first);
    QVERIFY(first->isShown());
    QVERIFY(popup->isActive());
    QCOMPARE(popup->priceLabel()->textColor(), QColor(Qt::white));
}

void TestStatusItem::refreshWhileOpenStaysWhite()
{
    auto [host, popup] =
        makeItem(m_content.get(), m_image, m_alternate, QStringLiteral("$812"), Rise);
    host->click();

    popup->refreshStatusItemText(QStringLiteral("$7900"), Fall);
    QCOMPARE(popup->priceLabel()->textColor(), QColor(Qt::white));
    QCOMPARE(host->color, QColor(Qt::white));
    QCOMPARE(host->text, QStringLiteral("$7900"));
    QCOMPARE(popup->length(), fitted(QStringLiteral("$7900")));

    host->click();
    QCOMPARE(popup->priceLabel()->textColor(), QColor(Qt::black));
    QCOMPARE(host->color, QColor(Qt::black));

    popup->refreshStatusItemText(QStringLiteral("$7901"), Fall);
    QCOMPARE(popup->priceLabel()->textColor(), Fall);
    QCOMPARE(host->color, Fall);
}

void TestStatusItem::refreshWithoutTextReturnsToIcon()
{
    auto [host, popup] =
        makeItem(m_content.get(), m_image, m_alternate, QStringLiteral("$812"), Rise);
    QVERIFY(popup->length() > 22);

    popup->refreshStatusItemText(QString(), Fall);
    QCOMPARE(popup->length(), 22);
    QCOMPARE(host->length, 22);
    QVERIFY(popup->priceLabel()->isHidden());
    QVERIFY(host->text.isNull());
    // The label keeps its string and colour for later.
    QCOMPARE(popup->priceLabel()->text(), QStringLiteral("$812"));
    QCOMPARE(popup->priceLabel()->textColor(), Rise);
    QCOMPARE(host->icon.cacheKey(), m_image.cacheKey());
}

void TestStatusItem::missingColourKeepsColour()
{
    auto [host, popup] =
        makeItem(m_content.get(), m_image, m_alternate, QStringLiteral("$812"), Fall);
    popup->refreshStatusItemText(QStringLiteral("$813"));
    QCOMPARE(popup->priceLabel()->textColor(), Fall);
    QCOMPARE(host->color, Fall);
    QCOMPARE(host->text, QStringLiteral("$813"));
}

void TestStatusItem::images_data()
{
    QTest::addColumn<QIcon>("image");
    QTest::addColumn<QIcon>("alternate");
    QTest::addColumn<bool>("activeIsNormal");
    QTest::newRow("both") << squareIcon(22, Qt::yellow) << squareIcon(22, Qt::blue) << false;
    QTest::newRow("no alternate") << squareIcon(22, Qt::yellow) << QIcon() << true;
    QTest::newRow("none") << QIcon() << QIcon() << true;
    QTest::newRow("wide alternate")
        << squareIcon(16, Qt::yellow) << squareIcon(30, Qt::blue) << false;
}

void TestStatusItem::images()
{
    QFETCH(QIcon, image);
    QFETCH(QIcon, alternate);
    QFETCH(bool, activeIsNormal);
    auto [host, popup] = makeItem(m_content.get(), image, alternate, QString(), std::nullopt);

    // The item's length belongs to the display mode, not to the images.
    QCOMPARE(popup->length(), 22);
    QCOMPARE(host->length, 22);

    host->click();
    QCOMPARE(host->icon.cacheKey() == image.cacheKey(), activeIsNormal);

    const QIcon red = squareIcon(40, Qt::red);
    popup->setImage(red);
    QCOMPARE(host->length, 22);
    host->click();
    QCOMPARE(host->icon.cacheKey(), red.cacheKey());
}

void TestStatusItem::animatedFlag_data()
{
    QTest::addColumn<bool>("animated");
    QTest::newRow("animated") << true;
    QTest::newRow("not animated") << false;
}

void TestStatusItem::animatedFlag()
{
    QFETCH(bool, animated);
    auto [host, popup] = makeItem(m_content.get(), m_image, m_alternate, QString(), std::nullopt);
    popup->setAnimated(animated);
    host->click();
    QCOMPARE(popup->popover()->animates(), animated);
    QCOMPARE(popup->popover()->lastShowAnimated(), animated);
    QTRY_COMPARE(popup->popover()->windowOpacity(), 1.0);
}

void TestStatusItem::popoverHostsContent()
{
    QPointer<QWidget> content = m_content.get();
    {
        auto [host, popup] =
            makeItem(m_content.get(), m_image, m_alternate, QString(), std::nullopt);
        host->click();
        PopoverWindow *popover = popup->popover();
        QCOMPARE(content->parentWidget(), popover);
        QCOMPARE(popover->size(), QSize(402, 328));
        QVERIFY(popover->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(popover->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY((popover->windowFlags() & Qt::WindowType_Mask) != Qt::Popup);
        QCOMPARE(popover->palette().color(QPalette::Window), QColor(0x44, 0x44, 0x44));

        // The content grows (as when its rows change): the popover follows.
        content->resize(400, 200);
        QCOMPARE(popover->size(), QSize(402, 202));
    }
    // The content belongs to its controller and outlives the status item.
    QVERIFY(content);
    QVERIFY(!content->parentWidget());
}

void TestStatusItem::popoverPlacement_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QPoint>("expected");
    // Popover 400x300 on an area of (0, 24) 1280x776, as under a top panel;
    // it keeps 4 pixels off the sides and the bottom.
    QTest::newRow("centred below") << QRect(600, 0, 40, 24) << QPoint(420, 26);
    QTest::newRow("kept inside on the right") << QRect(1250, 0, 24, 24) << QPoint(876, 26);
    QTest::newRow("kept inside on the left") << QRect(0, 0, 24, 24) << QPoint(4, 26);
    QTest::newRow("above a bottom panel") << QRect(600, 780, 40, 20) << QPoint(420, 478);
    QTest::newRow("unknown place: top right") << QRect() << QPoint(876, 24);
}

void TestStatusItem::popoverPlacement()
{
    QFETCH(QRect, anchor);
    QFETCH(QPoint, expected);
    QCOMPARE(PopoverWindow::placement(QSize(400, 300), anchor, QRect(0, 24, 1280, 776)), expected);
}

void TestStatusItem::showMessageGoesThroughHost()
{
    auto [host, popup] = makeItem(m_content.get(), m_image, m_alternate, QString(), std::nullopt);
    QVERIFY(!popup->showMessage(QStringLiteral("Tarvex"), QStringLiteral("body")));
    host->supportsMessages = true;
    QVERIFY(popup->showMessage(QStringLiteral("Tarvex"), QStringLiteral("body")));
    QCOMPARE(host->messages, QStringList{QStringLiteral("Tarvex: body")});
}

void TestStatusItem::bundledImagesLoad()
{
    QVERIFY(!QIcon(QStringLiteral(":/statusItem")).pixmap(QSize(22, 22)).isNull());
    const QIcon normal = StatusItem::namedImage(QStringLiteral("statusItem"));
    const QIcon selected = StatusItem::namedImage(QStringLiteral("statusItem_selected"));
    QVERIFY(!normal.isNull());
    QVERIFY(!selected.isNull());
    QCOMPARE(normal.pixmap(QSize(22, 22), 1.0).size(), QSize(22, 22));
    QCOMPARE(normal.pixmap(QSize(22, 22), 2.0).size(), QSize(44, 44));
    QCOMPARE(selected.pixmap(QSize(22, 22), 2.0).size(), QSize(44, 44));
    QVERIFY(!QIcon(QStringLiteral(":/tarvex")).isNull());

    // The status item is as wide as the 22-point image, not its 2x pixels.
    auto [host, popup] = makeItem(m_content.get(), normal, selected, QString(), std::nullopt);
    QCOMPARE(host->length, 22);
}

void TestStatusItem::newHostShowsTheCurrentState()
{
    auto [first, popup] =
        makeItem(m_content.get(), m_image, m_alternate, QStringLiteral("$812"), Rise);
    first->click();

    // The panel turned up after us: the item moves into it as it is.
    auto host = std::make_unique<FakeStatusItemHost>();
    FakeStatusItemHost *second = host.get();
    popup->setHost(std::move(host));
    QCOMPARE(popup->host(), second);
    QCOMPARE(second->length, fitted(QStringLiteral("$812")));
    QCOMPARE(second->text, QStringLiteral("$812"));
    QCOMPARE(second->color, QColor(Qt::white));
    QVERIFY(second->highlighted);
    QCOMPARE(second->icon.cacheKey(), m_alternate.cacheKey());

    second->click();
    QVERIFY(!popup->isActive());
    QCOMPARE(second->color, QColor(Qt::black));
}

QTEST_MAIN(TestStatusItem)
#include "TestStatusItem.moc"
