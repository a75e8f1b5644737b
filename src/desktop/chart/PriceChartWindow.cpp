#include "chart/PriceChartWindow.h"

#include "alerts/AlertRuleStore.h"
#include "chart/PriceChartView.h"
#include "market/HistoryClient.h"
#include "market/MarketCatalogue.h"
#include "presentation/ChartThresholds.h"
#include "presentation/MarketTableModel.h"
#include "refresh/HistoryFeed.h"
#include "settings/SettingsNotifier.h"
#include "settings/UserSettings.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Yuan per dollar at the last point that has both.
double cnyPerUsdOf(const PriceSeries &series)
{
    for (qsizetype i = series.size() - 1; i >= 0; --i) {
        const double usd = series.usd.value(i, NAN);
        const double cny = series.cny.value(i, NAN);
        if (std::isfinite(usd) && std::isfinite(cny) && usd > 0 && cny > 0) {
            return cny / usd;
        }
    }
    return NAN;
}

QString rangeLabel(const QString &range)
{
    if (range == u"7d") {
        //: A range of the chart: the last seven days.
        return PriceChartWindow::tr("7天");
    }
    if (range == u"30d") {
        //: A range of the chart: the last thirty days.
        return PriceChartWindow::tr("30天");
    }
    //: A range of the chart: the last 24 hours.
    return PriceChartWindow::tr("24小时");
}

// A day at every minute is finer than the chart's width (1440 points); the
// longer ranges come at five minutes, as kept.
int stepOf(const QString &range)
{
    return range == u"24h" ? 60 : 0;
}

} // namespace

const QStringList &PriceChartWindow::ranges()
{
    static const QStringList all{QStringLiteral("24h"), QStringLiteral("7d"),
                                 QStringLiteral("30d")};
    return all;
}

PriceChartWindow::PriceChartWindow(const QString &marketKey, HistoryFeed &history,
                                   SettingsStore &store, SettingsNotifier &notifier,
                                   QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_marketKey(marketKey)
    , m_marketName(MarketCatalogue::namesByKey().value(marketKey, marketKey))
    , m_history(history)
    , m_store(store)
    , m_range(ranges().first())
{
    //: The chart window's title; %1 is the market's name.
    setWindowTitle(tr("%1 走势").arg(m_marketName));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, PriceChartView::groundColor());
    palette.setColor(QPalette::WindowText, PriceChartView::textColor());
    palette.setColor(QPalette::Button, QColor(QRgb(0x555555)));
    palette.setColor(QPalette::ButtonText, PriceChartView::textColor());
    setPalette(palette);
    setAutoFillBackground(true);

    m_title = new QLabel(m_marketName, this);
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);
    m_rangeButtons = new QButtonGroup(this);
    m_rangeButtons->setExclusive(true);
    auto *top = new QHBoxLayout;
    top->addWidget(m_title);
    top->addSpacing(12);
    top->addWidget(m_summary, 1);
    for (const QString &range : ranges()) {
        auto *button = new QToolButton(this);
        button->setText(rangeLabel(range));
        button->setCheckable(true);
        button->setChecked(range == m_range);
        button->setAutoRaise(true);
        button->setProperty("range", range);
        m_rangeButtons->addButton(button);
        top->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, range] { setRange(range); });
    }
    m_view = new PriceChartView(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    resize(720, 400);
    // As the preferences window: Escape closes it.
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this,
            &QWidget::close);

    m_timer.setTimerType(Qt::VeryCoarseTimer);
    m_timer.setInterval(std::chrono::milliseconds(HistoryFeed::kInterval));
    connect(&m_timer, &QTimer::timeout, this, &PriceChartWindow::fetch);
    connect(&notifier, &SettingsNotifier::currencyChanged, this, &PriceChartWindow::refresh);
    connect(&notifier, &SettingsNotifier::decimalsChanged, this, &PriceChartWindow::refresh);
    connect(&notifier, &SettingsNotifier::rulesChanged, this, &PriceChartWindow::refresh);
    //: While the chart waits for the server's answer.
    showMessage(tr("正在载入…"));
}

PriceChartWindow::~PriceChartWindow() = default;

QAbstractButton *PriceChartWindow::rangeButton(const QString &range) const
{
    for (QAbstractButton *button : m_rangeButtons->buttons()) {
        if (button->property("range").toString() == range) {
            return button;
        }
    }
    return nullptr;
}

void PriceChartWindow::setRange(const QString &range)
{
    if (!ranges().contains(range)) {
        return;
    }
    if (QAbstractButton *button = rangeButton(range)) {
        button->setChecked(true);
    }
    if (range == m_range && m_reply) {
        return;
    }
    m_range = range;
    m_reply.reset();
    showMessage(tr("正在载入…"));
    fetch();
}

void PriceChartWindow::fetch()
{
    const quint64 generation = ++m_generation;
    const QPointer<PriceChartWindow> self(this);
    m_history.fetch(
        {m_marketKey}, m_range,
        [self, generation](const PriceHistoryReply &reply) {
            if (self && generation == self->m_generation) {
                self->showReply(reply);
            }
        },
        [self, generation](const HistoryClient::Failure &failure) {
            if (!self || generation != self->m_generation) {
                return;
            }
            if (failure.noHistory) {
                self->m_reply.reset();
                self->showMessage(HistoryClient::noHistoryText());
            } else if (!self->m_reply) {
                //: The chart's request failed; %1 says why.
                self->showMessage(tr("无法载入历史行情：%1").arg(failure.error.reason));
            }
        },
        stepOf(m_range));
}

void PriceChartWindow::showWindow()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    QWidget::show();
    raise();
    activateWindow();
}

void PriceChartWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fetch();
    m_timer.start();
}

void PriceChartWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void PriceChartWindow::showReply(const PriceHistoryReply &reply)
{
    m_reply = reply;
    refresh();
}

void PriceChartWindow::showMessage(const QString &message)
{
    m_summary->clear();
    m_view->setInput({}, PriceDecimals());
    m_view->setMessage(message);
}

void PriceChartWindow::refresh()
{
    if (!m_reply) {
        return;
    }
    const UserSettings settings(m_store);
    PriceChartLayout::Input input;
    input.series = m_reply->markets.value(m_marketKey);
    input.currency = MarketTableModel::currencyFromSettings(m_store);
    input.from = m_reply->from;
    input.to = m_reply->to;
    input.resolution = m_reply->resolution;
    input.thresholds = ChartThresholds::forMarket(AlertRuleStore(m_store).rules(), m_marketName,
                                                  input.currency, cnyPerUsdOf(input.series));
    m_view->setInput(input, settings.priceDecimals());
    const PriceChartLayout &chart = m_view->chartLayout();
    if (chart.isEmpty()) {
        m_summary->clear();
        //: The chart of a range in which the server has no prices of the market.
        m_view->setMessage(tr("这段时间没有行情"));
        return;
    }
    //: Above the chart: the range's last, highest and lowest prices.
    m_summary->setText(tr("最新 %1   最高 %2   最低 %3")
                           .arg(m_view->priceText(chart.last()->price),
                                m_view->priceText(chart.high()->price),
                                m_view->priceText(chart.low()->price)));
}
