#include "popover/PopoverContent.h"

#include "TarvexConfig.h"
#include "popover/MarketTableDelegate.h"
#include "presentation/MarketTableModel.h"
#include "presentation/TrendColors.h"
#include "ui_PopoverContent.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QUrl>

namespace {

constexpr int kNameColumnWidth = 116;
constexpr int kValueColumnWidth = 74;

} // namespace

PopoverContent::PopoverContent(MarketTableModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    // The size the view will have, for whoever places the popover before it is made.
    const bool trend = m_model.trendColumn() >= 0;
    setFixedSize(kNameColumnWidth + kValueColumnWidth * (m_model.columnCount() - 1 - int(trend)) +
                     (trend ? kTrendColumnWidth : 0),
                 contentHeight(m_model.marketCount()));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(QRgb(0x444444)));
    palette.setColor(QPalette::Base, QColor(QRgb(0x444444)));
    setPalette(palette);
    setAutoFillBackground(true);
    // The 24h column comes and goes with the server's opening prices, and
    // more decimals need wider cells: the width follows both.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &PopoverContent::fitColumns);
    connect(&m_model, &QAbstractItemModel::dataChanged, this, [this] {
        if (fittedPlaces() != m_fittedPlaces) {
            fitColumns();
        }
    });
}

PopoverContent::~PopoverContent() = default;

void PopoverContent::setVisible(bool visible)
{
    if (visible) {
        buildForm();
    }
    QWidget::setVisible(visible);
}

Ui::PopoverContent &PopoverContent::ui() const
{
    // Asking for a control builds the form.
    if (!m_ui) {
        const_cast<PopoverContent *>(this)->buildForm();
    }
    return *m_ui;
}

// Only the status item is on screen at start; the table, its labels and
// buttons are made when the popover first shows them. Snapshots that came
// before are in the model, the update time in m_updateTime.
void PopoverContent::buildForm()
{
    if (m_ui) {
        return;
    }
    m_ui = std::make_unique<Ui::PopoverContent>();
    m_ui->setupUi(this);

    const QColor background = QColor(QRgb(0x444444));
    QPalette tablePalette = m_ui->tableView->palette();
    tablePalette.setColor(QPalette::Base, background);
    tablePalette.setColor(QPalette::Window, background);
    tablePalette.setColor(QPalette::Text, TrendColors::tableFlat());
    m_ui->tableView->setPalette(tablePalette);
    QPalette labelPalette = m_ui->updateTimeLabel->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(QRgb(0xECF0F1)));
    m_ui->updateTimeLabel->setPalette(labelPalette);
    // The time is the server's text: markup in it must show as typed.
    m_ui->updateTimeLabel->setTextFormat(Qt::PlainText);

    // The note says why numbers are missing, in the server's words too.
    m_noteLabel = new QLabel(this);
    m_noteLabel->setObjectName(QStringLiteral("noteLabel"));
    m_noteLabel->setTextFormat(Qt::PlainText);
    m_noteLabel->setWordWrap(true);
    m_noteLabel->setContentsMargins(8, 2, 8, 2);
    QPalette notePalette = m_noteLabel->palette();
    notePalette.setColor(QPalette::WindowText, QColor(QRgb(0xBDC3C7)));
    m_noteLabel->setPalette(notePalette);
    m_noteLabel->hide();
    m_ui->contentLayout->insertWidget(m_ui->contentLayout->indexOf(m_ui->commandBand), m_noteLabel);

    QTableView *table = m_ui->tableView;
    table->setModel(&m_model);
    // After the view's own handling of a reset, which gives every column the
    // default width: the 走势 column is narrower.
    disconnect(&m_model, &QAbstractItemModel::modelReset, this, &PopoverContent::fitColumns);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &PopoverContent::fitColumns);
    table->setItemDelegate(new MarketTableDelegate(m_model, table));
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setMinimumSectionSize(PopoverContent::kRowPitch);
    table->verticalHeader()->setDefaultSectionSize(PopoverContent::kRowPitch);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setMinimumSectionSize(kValueColumnWidth);
    table->setAttribute(Qt::WA_Hover, false);

    const int n = m_model.marketCount();
    table->setFixedHeight(scrollViewHeight(n));
    m_ui->commandBand->setFixedHeight(kBandHeight);
    fitColumns();

    connect(m_ui->quitButton, &QPushButton::clicked, this, &PopoverContent::quit);
    connect(m_ui->settingButton, &QPushButton::clicked, this,
            &PopoverContent::preferencesRequested);
    connect(m_ui->donationButton, &QPushButton::clicked, this, &PopoverContent::donation);
    connect(table, &QTableView::clicked, this, &PopoverContent::requestChart);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &PopoverContent::showRowMenu);

    setUpdateTime(m_updateTime);
    showNote();
}

void PopoverContent::setUpdateTime(const TickerValue &updateTime)
{
    m_updateTime = updateTime;
    const QString time = MarketTableModel::updateTimeText(updateTime);
    if (m_ui) {
        m_ui->updateTimeLabel->setText(m_staleText.isNull() ? time : time + u"  " + m_staleText);
    }
}

void PopoverContent::setStaleText(const QString &text)
{
    if (text == m_staleText && text.isNull() == m_staleText.isNull()) {
        return;
    }
    m_staleText = text;
    setUpdateTime(m_updateTime);
}

void PopoverContent::setNoteLines(const QStringList &lines)
{
    if (lines == m_noteLines) {
        return;
    }
    m_noteLines = lines;
    showNote();
}

void PopoverContent::showNote()
{
    if (!m_noteLabel) {
        return;
    }
    m_noteLabel->setText(m_noteLines.join(u'\n'));
    m_noteLabel->setVisible(!m_noteLines.isEmpty());
    fitColumns();
}

int PopoverContent::noteHeight(int width) const
{
    if (!m_noteLabel || m_noteLines.isEmpty()) {
        return 0;
    }
    return m_noteLabel->heightForWidth(width);
}

QLabel *PopoverContent::noteLabel() const
{
    ui();
    return m_noteLabel;
}

QTableView *PopoverContent::tableView() const
{
    return ui().tableView;
}

QLabel *PopoverContent::updateTimeLabel() const
{
    return ui().updateTimeLabel;
}

QPushButton *PopoverContent::quitButton() const
{
    return ui().quitButton;
}

QPushButton *PopoverContent::settingButton() const
{
    return ui().settingButton;
}

QPushButton *PopoverContent::donationButton() const
{
    return ui().donationButton;
}

void PopoverContent::quit()
{
    QCoreApplication::quit();
}

void PopoverContent::donation()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral(TARVEX_DONATION_URL)));
}

int PopoverContent::fittedPlaces() const
{
    // "auto" keeps to four significant digits, rarely more than four places.
    const PriceDecimals &decimals = m_model.decimals();
    return decimals.isAutomatic() ? 4 : decimals.places();
}

void PopoverContent::fitColumns()
{
    // Before the view is made there are no columns; loading it fits them.
    if (!m_ui) {
        return;
    }
    // Wide enough for a five-digit price with the decimals chosen.
    const int places = fittedPlaces();
    m_fittedPlaces = places;
    const QString widest =
        QStringLiteral("88888") + (places > 0 ? u'.' + QString(places, u'8') : QString());
    const int valueWidth =
        qMax(kValueColumnWidth, m_ui->tableView->fontMetrics().horizontalAdvance(widest) + 16);
    QTableView *table = m_ui->tableView;
    table->horizontalHeader()->setDefaultSectionSize(valueWidth);
    for (int column = MarketTableModel::LastColumn; column < m_model.columnCount(); ++column) {
        table->setColumnWidth(column, valueWidth);
    }
    table->setColumnWidth(MarketTableModel::NameColumn, kNameColumnWidth);
    const int trend = m_model.trendColumn();
    if (trend >= 0) {
        table->setColumnWidth(trend, kTrendColumnWidth);
    }
    const int valueColumns = m_model.columnCount() - 1 - (trend >= 0 ? 1 : 0);
    const int width =
        kNameColumnWidth + valueWidth * valueColumns + (trend >= 0 ? kTrendColumnWidth : 0);
    setFixedSize(width, contentHeight(m_model.marketCount()) + noteHeight(width));
}

void PopoverContent::requestChart(const QModelIndex &index)
{
    // Without the column a click does what it always did: nothing.
    const QString key = m_model.keyForRow(index.row());
    if (m_model.showsTrend() && !key.isNull()) {
        Q_EMIT chartRequested(key);
    }
}

void PopoverContent::showRowMenu(const QPoint &position)
{
    const QString key = m_model.keyForRow(m_ui->tableView->indexAt(position).row());
    if (!m_model.showsTrend() || key.isNull()) {
        return;
    }
    QMenu menu(this);
    //: The menu of a market row in the popover: opens that market's chart.
    menu.addAction(tr("走势图"), this, [this, key] { Q_EMIT chartRequested(key); });
    menu.exec(m_ui->tableView->viewport()->mapToGlobal(position));
}

void PopoverContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Q_EMIT shownChanged(true);
}

void PopoverContent::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Q_EMIT shownChanged(false);
}
