#pragma once

#include "market/PriceSeries.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

class HistoryFeed;
class PriceChartView;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class SettingsNotifier;
class SettingsStore;

// The chart of one market, on demand: its last 24 hours, 7 or 30 days as the
// ticker server keeps them, the last, high and low prices of the range, the
// price axis in the chosen currency and the market's alert thresholds. It
// asks the server when shown, when the range changes and every
// HistoryFeed::kInterval while open; with a server that keeps no history it
// says so.
class PriceChartWindow : public QWidget
{
    Q_OBJECT

public:
    // The ranges offered, in the server's words: "24h", "7d", "30d".
    static const QStringList &ranges();

    PriceChartWindow(const QString &marketKey, HistoryFeed &history, SettingsStore &store,
                     SettingsNotifier &notifier, QWidget *parent = nullptr);
    ~PriceChartWindow() override;

    const QString &marketKey() const { return m_marketKey; }
    const QString &range() const { return m_range; }
    // Shows another range, fetched at once.
    void setRange(const QString &range);

    PriceChartView *view() const { return m_view; }
    QLabel *summaryLabel() const { return m_summary; }
    QAbstractButton *rangeButton(const QString &range) const;

    // Asks the server for the range now.
    void fetch();
    // Shows the window in front, fetched.
    void showWindow();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showReply(const PriceHistoryReply &reply);
    void showMessage(const QString &message);
    // Lays the kept answer out again: after a change of currency, decimals or rules.
    void refresh();

    QString m_marketKey;
    QString m_marketName;
    HistoryFeed &m_history;
    SettingsStore &m_store;
    QString m_range;
    std::optional<PriceHistoryReply> m_reply;
    // Counts the requests: an answer for an earlier range is dropped.
    quint64 m_generation = 0;
    QTimer m_timer;
    QLabel *m_title = nullptr;
    QLabel *m_summary = nullptr;
    QButtonGroup *m_rangeButtons = nullptr;
    PriceChartView *m_view = nullptr;
};
