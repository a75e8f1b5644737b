#pragma once

#include "market/DisplayCurrency.h"
#include "market/MarketQuote.h"
#include "market/PriceDecimals.h"
#include "market/PriceSeries.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QMap>
#include <QStringList>
#include <optional>

class SettingsStore;

// The market table of the popover: row 0 is the header row, then one row per
// selected market (BTC keys, then LTC keys, in stored order). Every cell is a
// text and a colour; the widgets only show them, and the headless command
// prints the very same cells.
class MarketTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        NameColumn,
        LastColumn,
        BidColumn,
        AskColumn,
        HighColumn,
        LowColumn,
        VolumeColumn,
        // The 24-hour change: only while a shown market has an opening
        // price, so columnCount() is ColumnCount or one less.
        ChangeColumn,
        // The last day as a line ("走势"): only while chosen, after the
        // others. A column index below is the view's; past ChangeColumn the
        // view's column may be either of the two.
        TrendColumn,
        ColumnCount
    };

    MarketTableModel(const QStringList &btcKeys, const QStringList &ltcKeys,
                     DisplayCurrency currency, QObject *parent = nullptr);
    // The selection, currency and decimals as stored now; a missing list is
    // empty.
    explicit MarketTableModel(SettingsStore &store, QObject *parent = nullptr);

    // Yuan only for a stored "CNY"; anything else, or nothing, shows dollars.
    static DisplayCurrency currencyFromSettings(SettingsStore &store);

    // "最后更新于:" and the update time as received; a placeholder while
    // none is known (before the first fetch, or a reply without a time).
    static QString updateTimeText(const TickerValue &updateTime);

    const MarketQuoteMap &records() const { return m_records; }
    // Replaces the whole snapshot; an empty map shows the header row alone.
    // A market row without a record shows no numbers: "—" in every value
    // cell, greyed, with a tool tip that the server sends no data for it.
    // So does a single value the record lacks.
    void setRecords(const MarketQuoteMap &records);

    // The rate of the snapshot's yuan prices, where the server says (a live
    // one does). In yuan each price's tool tip names it, and a stale rate
    // dims the prices; a rate not known yet explains the missing ones.
    const std::optional<UsdCnyRate> &rate() const { return m_rate; }
    void setRate(const std::optional<UsdCnyRate> &rate);

    // The text of a cell without a number.
    static QString absentText();

    DisplayCurrency currency() const { return m_currency; }
    void setCurrency(DisplayCurrency currency);

    // Of the five price columns; the volume stays whole.
    const PriceDecimals &decimals() const { return m_decimals; }
    void setDecimals(const PriceDecimals &decimals);

    // Whether the 24h column is shown: some shown market's ticker has an
    // opening price.
    bool hasChangeColumn() const { return m_hasChangeColumn; }

    // Whether the 走势 column is shown; off until asked for.
    bool showsTrend() const { return m_showsTrend; }
    void setTrendShown(bool shown);
    // The view's index of the 走势 column; -1 while it is not shown.
    int trendColumn() const;
    // Which column a view's column is (ColumnCount for none). Every cell
    // read asks: the design's columns at no cost.
    Column columnAt(int viewColumn) const
    {
        return viewColumn >= 0 && viewColumn < ChangeColumn ? Column(viewColumn)
                                                            : columnPastTheDesigns(viewColumn);
    }

    // The last day of the markets, as the history feed fetched it; an empty
    // reply draws no lines.
    void setTrendSeries(const PriceHistoryReply &day);
    const PriceHistoryReply &trendSeries() const { return m_trend; }
    // The series of a market row; null where the day has none.
    const PriceSeries *trendSeriesForRow(int row) const;
    // Grows with every change of what the lines show (series, currency), for
    // whoever keeps them laid out.
    quint64 trendGeneration() const { return m_trendGeneration; }
    // Why the column is empty ("此服务器不提供历史行情"), its cells' tool
    // tip; null for nothing to say.
    void setTrendNote(const QString &note);
    const QString &trendNote() const { return m_trendNote; }

    const QStringList &btcKeys() const { return m_btcKeys; }
    const QStringList &ltcKeys() const { return m_ltcKeys; }
    int marketCount() const { return int(m_btcKeys.size() + m_ltcKeys.size()); }
    // The market key of a market row (1..n); null for the header row.
    QString keyForRow(int row) const;

    // Whether a market row's market is in the snapshot.
    bool hasRecord(int row) const { return m_rowRecords.value(row - 1, nullptr) != nullptr; }

    // Made once per snapshot and currency, at the first read after a change.
    QString cellText(int row, int column) const;
    QColor cellColor(int row, int column) const;
    // Null for most cells: only where a number is missing, and on yuan
    // prices where the rate is known.
    QString cellToolTip(int row, int column) const;
    // A value cell that shows no number (absentText()).
    bool isCellAbsent(int row, int column) const;
    // A yuan price made with a stale rate: shown dimmed.
    bool isCellStale(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Reading
    {
        const TickerValue *previous = nullptr;
        const TickerValue *current = nullptr;
    };
    struct Cell
    {
        QString text;
        QColor color;
        bool absent = false;
        bool stale = false;
    };
    Reading reading(int row, int column) const;
    Cell computeCell(int row, int column) const;
    QString computeCellText(int row, int column) const;
    QColor computeCellColor(int row, int column) const;
    bool computeAbsent(int row, int column) const;
    bool computeStale(int row, int column) const;
    QString computeToolTip(int row, int column, bool absent) const;
    const Cell *cell(int row, int column) const;
    Column columnPastTheDesigns(int viewColumn) const;
    // The columns of a row of m_cells: the 走势 one only while shown.
    int cellColumns() const { return m_showsTrend ? int(ColumnCount) : int(TrendColumn); }
    void emitAllChanged();
    void indexRows();
    bool showsChange(const MarketQuoteMap &records) const;

    QStringList m_btcKeys;
    QStringList m_ltcKeys;
    DisplayCurrency m_currency;
    PriceDecimals m_decimals;
    bool m_hasChangeColumn = false;
    bool m_showsTrend = false;
    PriceHistoryReply m_trend;
    quint64 m_trendGeneration = 0;
    QString m_trendNote;
    MarketQuoteMap m_records;
    std::optional<UsdCnyRate> m_rate;
    // What a yuan price's tool tip says of it; null without a known rate.
    QString m_rateText;
    // Row r's record is m_rowRecords[r - 1], null when the snapshot has none.
    QList<const MarketQuote *> m_rowRecords;
    QMap<QString, QString> m_names;
    QStringList m_titles;
    // rowCount() x cellColumns() cells, row by row; empty until first read.
    mutable QList<Cell> m_cells;
};
