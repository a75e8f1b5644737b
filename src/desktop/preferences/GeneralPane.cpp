#include "preferences/GeneralPane.h"

#include "market/MarketCatalogue.h"
#include "market/TickerValue.h"
#include "preferences/LoginAutostart.h"
#include "presentation/StatusBarLabel.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"
#include "ui_GeneralPane.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QStyle>
#include <algorithm>
#include <limits>

namespace {

// The masters are known by their titles, in the language the form shows
// them in ("比特币" and "莱特币" untranslated).
QString btcMasterTitle()
{
    return QCoreApplication::translate("GeneralPane", "比特币");
}

QString ltcMasterTitle()
{
    return QCoreApplication::translate("GeneralPane", "莱特币");
}

// The outlet name of a market's box: "kraken_ltc" -> "krakenLtcBtn".
QString outletName(const QString &key)
{
    QString name;
    for (const QString &part : key.split(u'_')) {
        name += name.isEmpty() ? part : part.left(1).toUpper() + part.mid(1);
    }
    return name + QStringLiteral("Btn");
}

// A desktop theme may add "&" shortcuts to button texts; the titles we match
// never hold one.
QString titleOf(const QCheckBox *box)
{
    QString title = box->text();
    title.remove(u'&');
    return title;
}

} // namespace

GeneralPane::GeneralPane(SettingsStore &store, SettingsNotifier &notifier, QWidget *parent)
    : PreferencesPane(parent)
    , ui(std::make_unique<Ui::GeneralPane>())
    , m_store(store)
    , m_notifier(notifier)
{
    ui->setupUi(this);
    m_exchangeButtons = {
        ui->mtgoxBtn,     ui->bitstampBtn, ui->btcchinaBtn,  ui->btceBtn,    ui->goxbtcBtn,
        ui->bterBtn,      ui->okcoinBtn,   ui->rmbtbBtn,     ui->btc100Btn,  ui->chbtcBtn,
        ui->futureBtn,    ui->fxbtcBtn,    ui->huobiBtn,     ui->btcigBtn,   ui->btceLtcBtn,
        ui->okcoinLtcBtn, ui->fxbtcLtcBtn, ui->btc100LtcBtn, ui->bterLtcBtn,
    };
    addAddedMarkets();

    // `clicked` and `activated` come from the user only, so setting the
    // controls from the settings does not write anything back.
    const QList<QCheckBox *> masters{ui->btcBtn, ui->ltcBtn};
    for (QCheckBox *box : masters + m_exchangeButtons) {
        connect(box, &QCheckBox::clicked, this, [this, box] { changeState(box); });
    }
    connect(ui->currencySwitch, &QComboBox::activated, this, [this] { switchCurrency(); });
    connect(ui->statusBarAgent, &QComboBox::activated, this, [this] { changeStatusMarket(); });

    // Up to three more markets beside the status market, in the order chosen.
    auto *extras = new QHBoxLayout;
    for (int i = 0; i < StatusBarLabel::kMaxExtraMarkets; ++i) {
        auto *box = new QComboBox(this);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        box->setAccessibleName(tr("更多状态栏行情 %1").arg(i + 1));
        connect(box, &QComboBox::activated, this, [this] { changeExtraStatusMarkets(); });
        extras->addWidget(box);
        m_extraMarketBoxes.append(box);
    }
    extras->addStretch();
    int statusRow = 0;
    QFormLayout::ItemRole role{};
    ui->choicesLayout->getWidgetPosition(ui->statusBarAgent, &statusRow, &role);
    ui->choicesLayout->insertRow(statusRow + 1, tr("更多状态栏行情："), extras);
    for (const PriceDecimals &choice : PriceDecimals::choices()) {
        ui->decimalsSwitch->addItem(choice.label());
    }
    connect(ui->decimalsSwitch, &QComboBox::activated, this, [this] { switchDecimals(); });
    connect(ui->timerIntervalLabel, &QLineEdit::textEdited, this, [this] { intervalEdited(); });
    connect(ui->relaunchButton, &QPushButton::clicked, this, [this] { relaunch(); });
    connect(ui->startAtLoginBtn, &QCheckBox::clicked, this, [this] { changeStartAtLogin(); });
    connect(ui->trendBtn, &QCheckBox::clicked, this, [this] { changeTrendColumn(); });
    alignExchangeColumns();
}

GeneralPane::~GeneralPane() = default;

// The markets added to the catalogue get a section of their own under the
// two coin groups, which stay as they are: Bitcoin in the first row, Litecoin
// in the second. On the keyboard they follow the last Litecoin box, row by row.
void GeneralPane::addAddedMarkets()
{
    auto *group = new QGroupBox(tr("更多行情"), this);
    group->setObjectName(QStringLiteral("addedGroup"));
    auto *grid = new QGridLayout(group);
    const QMap<QString, QString> names = MarketCatalogue::namesByKey();
    QList<QCheckBox *> rows[2];
    for (const QString &key : MarketCatalogue::addedMarketKeys()) {
        auto *box = new QCheckBox(names.value(key), group);
        box->setObjectName(outletName(key));
        const int row = MarketCatalogue::isLitecoinKey(key) ? 1 : 0;
        grid->addWidget(box, row, int(rows[row].size()));
        rows[row].append(box);
        m_exchangeButtons.append(box);
    }
    grid->setColumnStretch(int(std::max(rows[0].size(), rows[1].size())), 1);
    QWidget *previous = ui->bterLtcBtn;
    for (QCheckBox *box : rows[0] + rows[1]) {
        setTabOrder(previous, box);
        previous = box;
    }
    ui->paneLayout->insertWidget(ui->paneLayout->indexOf(ui->ltcGroup) + 1, group);
}

QIcon GeneralPane::toolbarItemImage() const
{
    return QIcon::fromTheme(QStringLiteral("preferences-system"),
                            style()->standardIcon(QStyle::SP_ComputerIcon));
}

void GeneralPane::changeEvent(QEvent *event)
{
    PreferencesPane::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        alignExchangeColumns();
    }
}

// The two coins' grids lie one above the other: each column is as wide as
// the widest box in that column of either grid, so that the boxes line up.
void GeneralPane::alignExchangeColumns()
{
    const QList<QGridLayout *> grids{ui->btcGroupGrid, ui->ltcGroupGrid};
    QList<int> widths;
    for (QGridLayout *grid : grids) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            grid->setColumnMinimumWidth(column, 0);
        }
    }
    for (QGridLayout *grid : grids) {
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0;
            int column = 0;
            int rowSpan = 0;
            int columnSpan = 0;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            if (widths.size() <= column) {
                widths.resize(column + 1, 0);
            }
            widths[column] = qMax(widths.at(column), grid->itemAt(i)->sizeHint().width());
        }
    }
    for (QGridLayout *grid : grids) {
        for (int column = 0; column < widths.size(); ++column) {
            grid->setColumnMinimumWidth(column, widths.at(column));
        }
    }
}

void GeneralPane::loadFromSettings()
{
    const UserSettings settings(m_store);
    if (const std::optional<DisplayCurrency> currency = settings.displayCurrency()) {
        const int index = ui->currencySwitch->findText(currencyCode(*currency));
        if (index >= 0) {
            ui->currencySwitch->setCurrentIndex(index);
        }
    }

    const MarketSelection selection = settings.marketSelection();
    m_btcMarkets = selection.btc;
    m_ltcMarkets = selection.ltc;

    const QMap<QString, QString> keyAgent = MarketCatalogue::namesByKey();
    const auto showList = [&](const std::optional<QStringList> &list, QCheckBox *master) {
        if (!list || list->isEmpty()) {
            return;
        }
        master->setChecked(true);
        for (const QString &key : *list) {
            checkBoxTitled(keyAgent.value(key), 1);
        }
    };
    showList(m_btcMarkets, ui->btcBtn);
    showList(m_ltcMarkets, ui->ltcBtn);

    ui->timerIntervalLabel->hide();
    ui->timerLabel->hide();

    ui->startAtLoginBtn->setChecked(LoginAutostart().isEnabled());
    ui->trendBtn->setChecked(settings.trendColumn());
    // A stored count the menu does not offer (a hand-edited 3) shows no item.
    ui->decimalsSwitch->setCurrentIndex(
        int(PriceDecimals::choices().indexOf(settings.priceDecimals())));

    // A missing icon resource only leaves the blank item without a picture.
    const QIcon statusIcon(QStringLiteral(":/statusItem"));
    ui->statusBarAgent->clear();
    ui->statusBarAgent->addItem(statusIcon, QString());
    ui->statusBarAgent->addItems(MarketCatalogue::marketNames());

    const QMap<QString, QString> extraNames = MarketCatalogue::namesByKey();
    const QStringList extraKeys = settings.extraStatusMarkets();
    for (int i = 0; i < m_extraMarketBoxes.size(); ++i) {
        QComboBox *box = m_extraMarketBoxes.at(i);
        box->clear();
        box->addItem(QString());
        box->addItems(MarketCatalogue::marketNames());
        const int index = box->findText(extraNames.value(extraKeys.value(i)));
        box->setCurrentIndex(index > 0 ? index : 0);
    }

    const QString statusKey = settings.statusMarket();
    if (!statusKey.isEmpty()) {
        // A key the catalogue does not know leaves the blank item selected.
        const int index = ui->statusBarAgent->findText(keyAgent.value(statusKey));
        if (index > 0) {
            ui->statusBarAgent->setCurrentIndex(index);
        }
    }
}

void GeneralPane::switchCurrency()
{
    m_store.setValue(SettingsKeys::DefaultCurrency, ui->currencySwitch->currentText());
    m_store.synchronize();
    Q_EMIT m_notifier.currencyChanged();
}

void GeneralPane::switchDecimals()
{
    const QList<PriceDecimals> choices = PriceDecimals::choices();
    const int index = ui->decimalsSwitch->currentIndex();
    if (index < 0 || index >= choices.size()) {
        return;
    }
    UserSettings(m_store).setPriceDecimals(choices.at(index));
    Q_EMIT m_notifier.decimalsChanged();
}

// A master switched on picks the design's markets of its coin and keeps the
// added ones already chosen (they stay opt-in); switched off, it clears the
// coin, the added markets included.
void GeneralPane::applyMaster(bool litecoin, bool on)
{
    const QMap<QString, QString> names = MarketCatalogue::namesByKey();
    const QStringList design = MarketCatalogue::designMarketKeys();
    for (const QString &key : on ? design : MarketCatalogue::marketKeys()) {
        if (MarketCatalogue::isLitecoinKey(key) == litecoin) {
            checkBoxTitled(names.value(key), on ? 1 : 0);
        }
    }
    std::optional<QStringList> &list = litecoin ? m_ltcMarkets : m_btcMarkets;
    if (on) {
        // Rebuilt in catalogue order; earlier order and unknown keys go.
        const QStringList before = list.value_or(QStringList());
        list = QStringList();
        for (const QString &key : MarketCatalogue::marketKeys()) {
            if (MarketCatalogue::isLitecoinKey(key) == litecoin &&
                (design.contains(key) || before.contains(key))) {
                list->append(key);
            }
        }
    } else if (list) {
        list->clear();
    }
}

void GeneralPane::changeState(QCheckBox *sender)
{
    if (!sender) {
        return;
    }
    const QString title = titleOf(sender);
    const bool on = sender->checkState() != Qt::Unchecked;

    if (title == btcMasterTitle()) {
        applyMaster(false, on);
    } else if (title == ltcMasterTitle()) {
        applyMaster(true, on);
    } else {
        const QMap<QString, QString> marketKey = MarketCatalogue::keysByName();
        const auto it = marketKey.constFind(title);
        // A box that names no market is not a market of ours.
        if (it != marketKey.constEnd()) {
            const QString &key = *it;
            std::optional<QStringList> &list =
                MarketCatalogue::isLitecoinKey(key) ? m_ltcMarkets : m_btcMarkets;
            if (on) {
                if (!list) {
                    list = QStringList();
                }
                list->append(key);
            } else if (list) {
                list->removeAll(key);
            }
        }
        checkCoinBoxes();
    }
    storeMarkets();
}

void GeneralPane::storeMarkets()
{
    UserSettings(m_store).setMarketSelection({m_btcMarkets, m_ltcMarkets});
    Q_EMIT m_notifier.marketsChanged();
}

void GeneralPane::checkBoxTitled(const QString &title, int state)
{
    if (title.isEmpty()) {
        return;
    }
    for (QCheckBox *box : std::as_const(m_exchangeButtons)) {
        if (titleOf(box) == title) {
            box->setChecked(state != 0);
            return;
        }
    }
}

void GeneralPane::checkCoinBoxes()
{
    ui->btcBtn->setChecked(m_btcMarkets && !m_btcMarkets->isEmpty());
    ui->ltcBtn->setChecked(m_ltcMarkets && !m_ltcMarkets->isEmpty());
}

void GeneralPane::changeStatusMarket()
{
    const QMap<QString, QString> marketKey = MarketCatalogue::keysByName();
    const auto it = marketKey.constFind(ui->statusBarAgent->currentText());
    UserSettings(m_store).setStatusMarket(it != marketKey.constEnd() ? *it : QString());
    Q_EMIT m_notifier.trayMarketChanged();
}

void GeneralPane::changeExtraStatusMarkets()
{
    const QMap<QString, QString> marketKey = MarketCatalogue::keysByName();
    QStringList keys;
    for (const QComboBox *box : std::as_const(m_extraMarketBoxes)) {
        const auto it = marketKey.constFind(box->currentText());
        if (it != marketKey.constEnd() && !keys.contains(*it)) {
            keys.append(*it);
        }
    }
    UserSettings(m_store).setExtraStatusMarkets(keys);
    Q_EMIT m_notifier.trayMarketChanged();
}

void GeneralPane::intervalEdited()
{
    const QString text = ui->timerIntervalLabel->text();
    const double interval = TickerValue::doubleValueOfText(text);
    if (interval < 0) {
        return;
    }
    if (m_store.value(SettingsKeys::UserInterval).toDouble() == interval) {
        return;
    }
    // An interval under one second (an empty field while retyping, "0",
    // "0.5") would make the refresh timer spin; keep the stored one. The
    // whole seconds stop at about 68 years.
    const qint64 seconds =
        qMin<qint64>(TickerValue::integerValueOfText(text), std::numeric_limits<int>::max());
    if (seconds < 1) {
        return;
    }
    UserSettings(m_store).setRefreshInterval(double(seconds));
    Q_EMIT m_notifier.intervalChanged();
}

// The box shows the autostart file as it is afterwards, so a failed write
// does not leave it claiming otherwise.
void GeneralPane::changeStartAtLogin()
{
    LoginAutostart autostart;
    autostart.setEnabled(ui->startAtLoginBtn->isChecked());
    ui->startAtLoginBtn->setChecked(autostart.isEnabled());
}

void GeneralPane::changeTrendColumn()
{
    UserSettings(m_store).setTrendColumn(ui->trendBtn->isChecked());
    Q_EMIT m_notifier.trendColumnChanged();
}

QCheckBox *GeneralPane::trendButton() const
{
    return ui->trendBtn;
}

void GeneralPane::relaunch()
{
    Q_EMIT m_notifier.relaunchRequested();
}
