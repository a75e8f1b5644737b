#include "presentation/MarketTableModel.h"

#include "market/MarketCatalogue.h"
#include "market/PriceTrend.h"
#include "presentation/DailyChange.h"
#include "presentation/TableFooter.h"
#include "presentation/TrendColors.h"
#include "settings/UserSettings.h"

#include <QTextDocument>

namespace {

const TickerValue kAbsent;

} // namespace

MarketTableModel::MarketTableModel(const QStringList &btcKeys, const QStringList &ltcKeys,
                                   DisplayCurrency currency, QObject *parent)
    : QAbstractTableModel(parent)
    , m_btcKeys(btcKeys)
    , m_ltcKeys(ltcKeys)
    , m_currency(currency)
    , m_names(MarketCatalogue::namesByKey())
    , m_titles(MarketCatalogue::translatedColumnTitles())
{}

MarketTableModel::MarketTableModel(SettingsStore &store, QObject *parent)
    : MarketTableModel(UserSettings(store).marketSelection().btcKeys(),
                       UserSettings(store).marketSelection().ltcKeys(), currencyFromSettings(store),
                       parent)
{
    m_decimals = UserSettings(store).priceDecimals();
}

DisplayCurrency MarketTableModel::currencyFromSettings(SettingsStore &store)
{
    return UserSettings(store).displayCurrency().value_or(DisplayCurrency::Usd);
}

QString MarketTableModel::updateTimeText(const TickerValue &updateTime)
{
    const QString time = updateTime.toString();
    //: The popover's footer; %1 is the server's update time, as it sent it.
    return tr("最后更新于:%1").arg(time.isNull() ? tr("暂无") : time);
}

QString MarketTableModel::absentText()
{
    return QStringLiteral("\u2014");
}

void MarketTableModel::setRate(const std::optional<UsdCnyRate> &rate)
{
    if (rate == m_rate) {
        return;
    }
    m_rate = rate;
    m_rateText = rate && rate->isKnown() ? TableFooter::rateText(*rate) : QString();
    m_cells.clear();
    emitAllChanged();
}

void MarketTableModel::setRecords(const MarketQuoteMap &records)
{
    // The rows depend only on whether a snapshot holds records, the columns
    // on whether a shown market has an opening price: keep them (and the
    // view's layout) when neither changes.
    const bool changeColumn = showsChange(records);
    if (!m_records.isEmpty() && !records.isEmpty() && changeColumn == m_hasChangeColumn) {
        m_records = records;
        indexRows();
        emitAllChanged();
        return;
    }
    beginResetModel();
    m_records = records;
    m_hasChangeColumn = changeColumn;
    indexRows();
    endResetModel();
}

bool MarketTableModel::showsChange(const MarketQuoteMap &records) const
{
    for (int row = 1; row <= marketCount(); ++row) {
        const auto it = records.constFind(keyForRow(row));
        if (it != records.constEnd() && DailyChange::hasOpen(*it)) {
            return true;
        }
    }
    return false;
}

void MarketTableModel::indexRows()
{
    m_cells.clear();
    m_rowRecords.clear();
    if (m_records.isEmpty()) {
        return;
    }
    m_rowRecords.reserve(marketCount());
    for (int row = 1; row <= marketCount(); ++row) {
        const auto it = m_records.constFind(keyForRow(row));
        m_rowRecords.append(it == m_records.constEnd() ? nullptr : &*it);
    }
}

void MarketTableModel::setTrendShown(bool shown)
{
    if (shown == m_showsTrend) {
        return;
    }
    beginResetModel();
    m_showsTrend = shown;
    m_cells.clear();
    endResetModel();
}

int MarketTableModel::trendColumn() const
{
    return m_showsTrend ? columnCount() - 1 : -1;
}

MarketTableModel::Column MarketTableModel::columnPastTheDesigns(int viewColumn) const
{
    if (viewColumn == ChangeColumn && m_hasChangeColumn) {
        return ChangeColumn;
    }
    const int trend = int(ChangeColumn) + (m_hasChangeColumn ? 1 : 0);
    return m_showsTrend && viewColumn == trend ? TrendColumn : ColumnCount;
}

void MarketTableModel::setTrendSeries(const PriceHistoryReply &day)
{
    m_trend = day;
    ++m_trendGeneration;
    if (m_showsTrend && rowCount() > 1) {
        const int column = trendColumn();
        Q_EMIT dataChanged(index(1, column), index(rowCount() - 1, column), {Qt::DisplayRole});
    }
}

const PriceSeries *MarketTableModel::trendSeriesForRow(int row) const
{
    const auto found = m_trend.markets.constFind(keyForRow(row));
    return found == m_trend.markets.cend() ? nullptr : &*found;
}

void MarketTableModel::setTrendNote(const QString &note)
{
    if (note == m_trendNote && note.isNull() == m_trendNote.isNull()) {
        return;
    }
    m_trendNote = note;
    if (m_showsTrend) {
        const int column = trendColumn();
        Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::ToolTipRole});
    }
}

void MarketTableModel::setCurrency(DisplayCurrency currency)
{
    m_currency = currency;
    ++m_trendGeneration;
    m_cells.clear();
    emitAllChanged();
}

void MarketTableModel::setDecimals(const PriceDecimals &decimals)
{
    m_decimals = decimals;
    m_cells.clear();
    emitAllChanged();
}

void MarketTableModel::emitAllChanged()
{
    if (rowCount() > 0) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                           {Qt::DisplayRole, Qt::ForegroundRole, Qt::ToolTipRole});
    }
}

QString MarketTableModel::keyForRow(int row) const
{
    const int i = row - 1;
    if (i < 0 || i >= marketCount()) {
        return {};
    }
    return i < m_btcKeys.size() ? m_btcKeys.at(i) : m_ltcKeys.at(i - m_btcKeys.size());
}

MarketTableModel::Reading MarketTableModel::reading(int row, int column) const
{
    const MarketQuote *record = m_rowRecords.value(row - 1, nullptr);
    if (!record) {
        return {&kAbsent, &kAbsent};
    }
    const MarketQuote &market = *record;
    const auto price = [this](const Price &previous, const Price &current) {
        return Reading{&previous.inCurrency(m_currency), &current.inCurrency(m_currency)};
    };
    switch (column) {
    case LastColumn:
        return price(market.preLastPrice(), market.lastPrice());
    case BidColumn:
        return price(market.preBidPrice(), market.bidPrice());
    case AskColumn:
        return price(market.preAskPrice(), market.askPrice());
    case HighColumn:
        return price(market.preHighPrice(), market.highPrice());
    case LowColumn:
        return price(market.preLowPrice(), market.lowPrice());
    case VolumeColumn:
        return {&market.preVolume(), &market.volume()};
    default:
        return {&kAbsent, &kAbsent};
    }
}

const MarketTableModel::Cell *MarketTableModel::cell(int row, int column) const
{
    const Column which = columnAt(column);
    if (row < 0 || row >= rowCount() || which == ColumnCount) {
        return nullptr;
    }
    // A view asks for every cell at every repaint; the prices are read from
    // their text once per snapshot, not at each of those reads.
    if (m_cells.isEmpty()) {
        m_cells.reserve(qsizetype(rowCount()) * cellColumns());
        for (int r = 0; r < rowCount(); ++r) {
            for (int c = 0; c < cellColumns(); ++c) {
                m_cells.append(computeCell(r, c));
            }
        }
    }
    return &m_cells.at(qsizetype(row) * cellColumns() + which);
}

QString MarketTableModel::cellText(int row, int column) const
{
    const Cell *found = cell(row, column);
    return found ? found->text : QString();
}

QColor MarketTableModel::cellColor(int row, int column) const
{
    const Cell *found = cell(row, column);
    return found ? found->color : TrendColors::tableFlat();
}

QString MarketTableModel::cellToolTip(int row, int column) const
{
    // Asked for on hover only: not kept with the cells.
    const Cell *found = cell(row, column);
    return found ? computeToolTip(row, columnAt(column), found->absent) : QString();
}

bool MarketTableModel::isCellAbsent(int row, int column) const
{
    const Cell *found = cell(row, column);
    return found && found->absent;
}

bool MarketTableModel::isCellStale(int row, int column) const
{
    const Cell *found = cell(row, column);
    return found && found->stale;
}

MarketTableModel::Cell MarketTableModel::computeCell(int row, int column) const
{
    Cell made;
    made.absent = computeAbsent(row, column);
    made.stale = computeStale(row, column);
    made.text = made.absent ? absentText() : computeCellText(row, column);
    if (made.absent || (row > 0 && !hasRecord(row))) {
        made.color = TrendColors::tableAbsent();
    } else {
        made.color = computeCellColor(row, column);
        if (made.stale) {
            made.color = TrendColors::tableDimmed(made.color);
        }
    }
    return made;
}

bool MarketTableModel::computeAbsent(int row, int column) const
{
    if (row <= 0 || column == NameColumn) {
        return false;
    }
    if (!hasRecord(row)) {
        return true;
    }
    // No opening price shows no change, as it always did: not a missing number.
    // Nor does a line the day has not: the column is drawn, not written.
    return column != ChangeColumn && column != TrendColumn &&
           reading(row, column).current->isAbsent();
}

bool MarketTableModel::computeStale(int row, int column) const
{
    return m_rate && m_rate->stale && m_rate->isKnown() && m_currency == DisplayCurrency::Cny &&
           row > 0 && column >= LastColumn && column <= LowColumn && hasRecord(row) &&
           !reading(row, column).current->isAbsent();
}

QString MarketTableModel::computeToolTip(int row, int column, bool absent) const
{
    if (row <= 0) {
        return {};
    }
    if (!hasRecord(row)) {
        //: The tool tip of a table row whose market the ticker server sends nothing for.
        return tr("服务器没有发送这个市场的数据");
    }
    const bool yuanPrice =
        m_currency == DisplayCurrency::Cny && column >= LastColumn && column <= LowColumn;
    if (absent) {
        if (yuanPrice && m_rate && !m_rate->isKnown()) {
            //: The tool tip of a yuan price the server cannot make yet.
            return tr("尚无美元兑人民币汇率");
        }
        //: The tool tip of a table cell whose value the ticker server did not send.
        return tr("服务器没有发送这个值");
    }
    return yuanPrice ? m_rateText : QString();
}

QString MarketTableModel::computeCellText(int row, int column) const
{
    if (column == NameColumn) {
        if (row == 0) {
            //: The name column's title; %1 is the currency sign, $ or ￥.
            return tr("市场(%1)").arg(currencySign(m_currency));
        }
        return m_names.value(keyForRow(row));
    }
    if (column == TrendColumn) {
        // Not even made while the column is off: a refresh costs what it did.
        //: The title of the column of the last day's line.
        return row == 0 && m_showsTrend ? tr("走势") : QString();
    }
    if (column == ChangeColumn) {
        if (row == 0) {
            return DailyChange::title();
        }
        const MarketQuote *record = m_rowRecords.value(row - 1, nullptr);
        // No opening price: no change to show, not a change of 0.
        return record ? DailyChange::text(*record, m_currency) : QString();
    }
    if (row == 0) {
        return m_titles.value(column - 1);
    }
    const TickerValue &current = *reading(row, column).current;
    if (column == VolumeColumn) {
        return QString::number(current.integerValue());
    }
    return m_decimals.format(current);
}

QColor MarketTableModel::computeCellColor(int row, int column) const
{
    if (row <= 0 || row >= rowCount() || column <= NameColumn || column >= ColumnCount) {
        return TrendColors::tableFlat();
    }
    int trend = 0;
    if (column == TrendColumn) {
        if (!m_showsTrend) {
            return TrendColors::tableFlat();
        }
        // The line takes the colour of the row's last price.
        const Reading values = reading(row, LastColumn);
        trend = priceTrend(*values.previous, *values.current);
    } else if (column == ChangeColumn) {
        const MarketQuote *record = m_rowRecords.value(row - 1, nullptr);
        trend = record ? DailyChange::trend(*record, m_currency) : 0;
    } else {
        const Reading values = reading(row, column);
        trend = priceTrend(*values.previous, *values.current);
    }
    return TrendColors::table(trend);
}

int MarketTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid()) {
        return 0;
    }
    return m_records.isEmpty() ? 1 : marketCount() + 1;
}

int MarketTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid()) {
        return 0;
    }
    return int(ChangeColumn) + (m_hasChangeColumn ? 1 : 0) + (m_showsTrend ? 1 : 0);
}

QVariant MarketTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::ForegroundRole:
        return cellColor(index.row(), index.column());
    case Qt::ToolTipRole: {
        if (index.column() == trendColumn() && !m_trendNote.isNull()) {
            return m_trendNote;
        }
        const QString tip = cellToolTip(index.row(), index.column());
        if (tip.isNull()) {
            return {};
        }
        // A tool tip that looks like markup is shown as markup; the rate's
        // day is the server's text, and shows as sent.
        return Qt::mightBeRichText(tip)
                   ? QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(tip.toHtmlEscaped())
                   : tip;
    }
    case Qt::TextAlignmentRole:
        return index.column() == NameColumn ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                            : int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags MarketTableModel::flags(const QModelIndex &index) const
{
    // Shown, never selected or edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}
