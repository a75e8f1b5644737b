/*
 * Runs the general preferences pane and keeps its controls and the stored settings in step.
 * awakeFromNib() fills the controls and the two market lists from the settings; it must run before
 * a market box is clicked, because storeAgents() writes both lists whole and would lose what was
 * not loaded. Clicks on market boxes edit these lists. The handlers for currency, status item and
 * interval save first and post their notification afterwards, so that an observer reading the
 * settings finds the new value.
 */
#include "preferences/GeneralSettingViewController.h"

#include "app/NotificationNames.h"
#include "app/SettingsKeys.h"
#include "market/TVXData.h"
#include "market/TickerValue.h"
#include "platform/LoginAutostart.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"
#include "preferences/Relaunch.h"
#include "ui_GeneralSettingViewController.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QStyle>
#include <limits>

namespace {

// changeState() recognises the two master boxes by these titles, so they must equal the texts of
// those boxes in the form.
const QString kBtcMasterTitle = QStringLiteral("比特币");
const QString kLtcMasterTitle = QStringLiteral("莱特币");

// Sorts display names by coin, while TVXData::isLitecoinKey() sorts keys. The two must agree, or a
// master box would tick markets that its list does not hold.
bool isLitecoinName(const QString &name)
{
    return name.endsWith(u"LTC");
}

// A desktop theme may add "&" shortcuts to button texts; the titles we match
// never hold one.
QString titleOf(const QCheckBox *box)
{
    QString title = box->text();
    title.remove(u'&');
    return title;
}

// No value means that no usable list is stored, which is kept apart from a stored empty list:
// storeAgents() writes the second and leaves out the first. A list read from JSON is a
// QVariantList, but one set in memory may be a QStringList, so both are accepted.
std::optional<QStringList> agentList(const QVariantMap &agents, const QString &coin)
{
    const auto it = agents.constFind(coin);
    if (it == agents.constEnd()) {
        return std::nullopt;
    }
    const int type = it->typeId();
    if (type != QMetaType::QVariantList && type != QMetaType::QStringList) {
        return std::nullopt;
    }
    return it->toStringList();
}

// A JSON array loads as a QVariantList, so storing that type keeps the setting's type the same
// before and after a restart.
QVariantList toVariantList(const QStringList &keys)
{
    QVariantList list;
    list.reserve(keys.size());
    for (const QString &key : keys) {
        list.append(key);
    }
    return list;
}

qsizetype skipSpaces(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    return i;
}

// QChar::isDigit() would also accept digits of other scripts, for which subtracting "0" in
// wholeNumberValue() gives no digit value.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The leading digits (after blanks and a "+"), so that "2.9" gives 2. Too many
// digits saturate (at about 68 years) rather than wrap.
qint64 wholeNumberValue(const QString &text)
{
    qsizetype i = skipSpaces(text);
    if (i < text.size() && text.at(i) == u'+') {
        ++i;
    }
    constexpr qint64 max = std::numeric_limits<int>::max();
    qint64 value = 0;
    for (; i < text.size() && isAsciiDigit(text.at(i)); ++i) {
        const int digit = text.at(i).unicode() - u'0';
        // Tested before multiplying, so the sum cannot pass the limit. At 214748364 a further 7
        // gives exactly 2147483647, while an 8 lowers the bound to 214748363 and the limit is
        // returned.
        if (value > (max - digit) / 10) {
            return max;
        }
        value = value * 10 + digit;
    }
    return value;
}

// Only the first pane whose controls load relaunches on "TVXReboot".
bool g_rebootObserved = false;

} // namespace

GeneralSettingViewController::GeneralSettingViewController(QWidget *parent)
    : PreferencesPane(parent)
    , ui(std::make_unique<Ui::GeneralSettingViewController>())
{
    ui->setupUi(this);
    // Only the market boxes, without the two masters, so that changeBtnStateWithTitle() can never
    // tick a master.
    m_exchangeButtons = {
        ui->mtgoxBtn,     ui->bitstampBtn, ui->btcchinaBtn,  ui->btceBtn,    ui->goxbtcBtn,
        ui->bterBtn,      ui->okcoinBtn,   ui->rmbtbBtn,     ui->btc100Btn,  ui->chbtcBtn,
        ui->futureBtn,    ui->fxbtcBtn,    ui->huobiBtn,     ui->btcigBtn,   ui->btceLtcBtn,
        ui->okcoinLtcBtn, ui->fxbtcLtcBtn, ui->btc100LtcBtn, ui->bterLtcBtn,
    };

    // `clicked` and `activated` come from the user only, so setting the
    // controls from the settings does not write anything back.
    const QList<QCheckBox *> masters{ui->btcBtn, ui->ltcBtn};
    // One handler serves masters and markets; the box is captured because the signal carries only
    // the checked state.
    for (QCheckBox *box : masters + m_exchangeButtons) {
        connect(box, &QCheckBox::clicked, this, [this, box] { changeState(box); });
    }
    connect(ui->currencySwitch, &QComboBox::activated, this, [this] { switchCurrency(); });
    connect(ui->statusBarAgent, &QComboBox::activated, this, [this] { changeStatusItemAgent(); });
    connect(ui->timerIntervalLabel, &QLineEdit::textEdited, this,
            [this] { controlTextDidChange(); });
    connect(ui->relaunchButton, &QPushButton::clicked, this, [this] { relaunchBtn(); });
    connect(ui->startAtLoginBtn, &QCheckBox::clicked, this, [this] { changeStartAtLogin(); });
    alignExchangeColumns();
}

GeneralSettingViewController::~GeneralSettingViewController() = default;

QIcon GeneralSettingViewController::toolbarItemImage() const
{
    return QIcon::fromTheme(QStringLiteral("preferences-system"),
                            style()->standardIcon(QStyle::SP_ComputerIcon));
}

void GeneralSettingViewController::changeEvent(QEvent *event)
{
    PreferencesPane::changeEvent(event);
    // Both changes alter the boxes' size hints, from which the column widths are taken.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        alignExchangeColumns();
    }
}

// The two coins' grids lie one above the other: each column is as wide as
// the widest box in that column of either grid, so that the boxes line up.
void GeneralSettingViewController::alignExchangeColumns()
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
            // The grids may differ in their number of columns, so the list grows to the highest
            // column seen in either.
            if (widths.size() <= column) {
                widths.resize(column + 1, 0);
            }
            // An item counts with its full width for its first column, whatever it spans. If a
            // column's widest box is 80 in one grid and 95 in the other, both get 95.
            widths[column] = qMax(widths.at(column), grid->itemAt(i)->sizeHint().width());
        }
    }
    for (QGridLayout *grid : grids) {
        for (int column = 0; column < widths.size(); ++column) {
            grid->setColumnMinimumWidth(column, widths.at(column));
        }
    }
}

void GeneralSettingViewController::awakeFromNib()
{
    SettingsStore &settings = SettingsStore::standard();

    const int currency =
        ui->currencySwitch->findText(settings.value(SettingsKeys::DefaultCurrency).toString());
    // A currency that the box does not offer gives -1 and leaves the form's own selection.
    if (currency >= 0) {
        ui->currencySwitch->setCurrentIndex(currency);
    }

    const QVariantMap agents =
        settings.dictionaryValue(SettingsKeys::DefaultAgents).value_or(QVariantMap());
    m_defaultBtcAgents = agentList(agents, SettingsKeys::BtcAgents);
    m_defaultLtcAgents = agentList(agents, SettingsKeys::LtcAgents);

    const QMap<QString, QString> keyAgent = TVXData::keyAgentDict();
    // Only ticks boxes and never unticks any, so it relies on the boxes still being as the form
    // made them. With no list or an empty one, the master is left alone too.
    const auto showList = [&](const std::optional<QStringList> &list, QCheckBox *master) {
        if (!list || list->isEmpty()) {
            return;
        }
        master->setChecked(true);
        for (const QString &key : *list) {
            // An unknown key gives an empty name, which changeBtnStateWithTitle() ignores. The key
            // itself stays in the list and is saved again with it.
            changeBtnStateWithTitle(keyAgent.value(key), 1);
        }
    };
    showList(m_defaultBtcAgents, ui->btcBtn);
    showList(m_defaultLtcAgents, ui->ltcBtn);

    ui->timerIntervalLabel->hide();
    ui->timerLabel->hide();

    ui->startAtLoginBtn->setChecked(LoginAutostart().isEnabled());

    // A missing icon resource only leaves the blank item without a picture.
    const QIcon statusIcon(QStringLiteral(":/statusItem"));
    ui->statusBarAgent->clear();
    ui->statusBarAgent->addItem(statusIcon, QString());
    ui->statusBarAgent->addItems(TVXData::agentNames());

    const QString statusKey = settings.value(SettingsKeys::DefaultStatusItemAgent).toString();
    if (!statusKey.isEmpty()) {
        // A key the catalogue does not know leaves the blank item selected.
        const int index = ui->statusBarAgent->findText(keyAgent.value(statusKey));
        // Index 0 is the blank item, which an empty name may match, and -1 means not found;
        // neither is a market to select.
        if (index > 0) {
            ui->statusBarAgent->setCurrentIndex(index);
        }
    }

    // Nothing here resets the flag, so later panes add no observer. With two observers, one
    // notification would ask for two relaunches.
    if (!g_rebootObserved) {
        g_rebootObserved = true;
        NotificationCenter::defaultCenter().addObserver(
            this, NotificationNames::Reboot, [this](const QVariant &) { relaunchApp(); });
    }
}

void GeneralSettingViewController::switchCurrency()
{
    SettingsStore &settings = SettingsStore::standard();
    // The visible text is what gets stored, and awakeFromNib() looks the item up by that same
    // text.
    settings.setValue(SettingsKeys::DefaultCurrency, ui->currencySwitch->currentText());
    settings.synchronize();
    NotificationCenter::defaultCenter().post(NotificationNames::SwitchCurrency);
    NotificationCenter::defaultCenter().post(NotificationNames::RefreshPrice);
}

// Switches all markets of one coin at once. The boxes are set by display name and the list by key,
// and the caller must store the result.
void GeneralSettingViewController::applyMaster(bool litecoin, bool on)
{
    for (const QString &name : TVXData::agentNames()) {
        if (isLitecoinName(name) == litecoin) {
            changeBtnStateWithTitle(name, on ? 1 : 0);
        }
    }
    std::optional<QStringList> &list = litecoin ? m_defaultLtcAgents : m_defaultBtcAgents;
    if (on) {
        // Rebuilt in catalogue order; earlier order and unknown keys go.
        list = QStringList();
        for (const QString &key : TVXData::agentKeys()) {
            if (TVXData::isLitecoinKey(key) == litecoin) {
                list->append(key);
            }
        }
    } else if (list) {
        // Emptied but kept, so an empty list is stored. A list that never existed is not created
        // by switching off.
        list->clear();
    }
}

void GeneralSettingViewController::changeState(QCheckBox *sender)
{
    if (!sender) {
        return;
    }
    const QString title = titleOf(sender);
    // A partly checked box counts as on.
    const bool on = sender->checkState() != Qt::Unchecked;

    // A master needs no recomputing afterwards, since the click has already given it the right
    // state; only a market click can change what the masters should show.
    if (title == kBtcMasterTitle) {
        applyMaster(false, on);
    } else if (title == kLtcMasterTitle) {
        applyMaster(true, on);
    } else {
        const QMap<QString, QString> agentKey = TVXData::agentKeyDict();
        const auto it = agentKey.constFind(title);
        // A box that names no agent is not a market of ours.
        if (it != agentKey.constEnd()) {
            const QString &key = *it;
            std::optional<QStringList> &list =
                TVXData::isLitecoinKey(key) ? m_defaultLtcAgents : m_defaultBtcAgents;
            if (on) {
                if (!list) {
                    list = QStringList();
                }
                // Appended, so the list keeps the order of the clicks until a master rebuilds it.
                list->append(key);
            } else if (list) {
                // Removes every copy, in case the settings file listed a key twice. Unticking the
                // last market leaves an empty list, and the master is then unticked as well.
                list->removeAll(key);
            }
        }
        determineCurencyButtonsChecked();
    }
    storeAgents();
}

void GeneralSettingViewController::storeAgents()
{
    // Built from nothing but the two lists, so any other entry under this setting is dropped when
    // it is saved.
    QVariantMap agents;
    if (m_defaultBtcAgents) {
        agents.insert(SettingsKeys::BtcAgents, toVariantList(*m_defaultBtcAgents));
    }
    if (m_defaultLtcAgents) {
        agents.insert(SettingsKeys::LtcAgents, toVariantList(*m_defaultLtcAgents));
    }
    SettingsStore &settings = SettingsStore::standard();
    settings.setValue(SettingsKeys::DefaultAgents, agents);
    settings.synchronize();
}

void GeneralSettingViewController::changeBtnStateWithTitle(const QString &title, int state)
{
    // Unknown keys arrive here as an empty title, which must not match a box without text.
    if (title.isEmpty()) {
        return;
    }
    for (QCheckBox *box : std::as_const(m_exchangeButtons)) {
        if (titleOf(box) == title) {
            // setChecked() does not emit clicked, so changeState() does not run and the lists stay
            // as they are.
            box->setChecked(state != 0);
            return;
        }
    }
}

void GeneralSettingViewController::determineCurencyButtonsChecked()
{
    // A master is on as soon as one market of its coin is chosen, not only when all are.
    ui->btcBtn->setChecked(m_defaultBtcAgents && !m_defaultBtcAgents->isEmpty());
    ui->ltcBtn->setChecked(m_defaultLtcAgents && !m_defaultLtcAgents->isEmpty());
}

void GeneralSettingViewController::changeStatusItemAgent()
{
    const QMap<QString, QString> agentKey = TVXData::agentKeyDict();
    const auto it = agentKey.constFind(ui->statusBarAgent->currentText());
    SettingsStore &settings = SettingsStore::standard();
    if (it != agentKey.constEnd()) {
        settings.setValue(SettingsKeys::DefaultStatusItemAgent, *it);
    } else {
        // The blank item names no market, so the setting is removed rather than stored as an empty
        // text.
        settings.removeValue(SettingsKeys::DefaultStatusItemAgent);
    }
    settings.synchronize();
    NotificationCenter::defaultCenter().post(NotificationNames::RefreshPrice);
}

void GeneralSettingViewController::controlTextDidChange()
{
    const QString text = ui->timerIntervalLabel->text();
    // Runs at every edit, so typing "30" stores 3 first and then 30.
    const double interval = TickerValue::doubleValueOfText(text);
    if (interval < 0) {
        return;
    }
    SettingsStore &settings = SettingsStore::standard();
    // Compares the unrounded number. With 2 stored, "2" ends here, but "2.9" goes on, is cut to 2,
    // and is stored and announced again.
    if (settings.value(SettingsKeys::UserInterval).toDouble() == interval) {
        return;
    }
    // An interval under one second (an empty field while retyping, "0",
    // "0.5") would make the refresh timer spin; keep the stored one.
    const qint64 seconds = wholeNumberValue(text);
    if (seconds < 1) {
        return;
    }
    settings.setValue(SettingsKeys::UserInterval, QVariant::fromValue<qlonglong>(seconds));
    settings.synchronize();
    NotificationCenter::defaultCenter().post(NotificationNames::SetTimerInterval);
}

// The box shows the autostart file as it is afterwards, so a failed write
// does not leave it claiming otherwise.
void GeneralSettingViewController::changeStartAtLogin()
{
    LoginAutostart autostart;
    autostart.setEnabled(ui->startAtLoginBtn->isChecked());
    ui->startAtLoginBtn->setChecked(autostart.isEnabled());
}

void GeneralSettingViewController::relaunchBtn()
{
    relaunchApp();
}

// The relaunch button and the reboot notification both end here, so they restart the program in
// the same way.
void GeneralSettingViewController::relaunchApp()
{
    relaunchApplication(QCoreApplication::instance(), {QStringLiteral("0")}, 1.0f);
}
