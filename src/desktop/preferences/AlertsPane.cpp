#include "preferences/AlertsPane.h"

#include "alerts/AlertRuleStore.h"
#include "preferences/AlertListView.h"
#include "preferences/AlertRowEditor.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"
#include "ui_AlertsPane.h"
#include "widgets/OverlayScrollView.h"
#include "widgets/OverlayScroller.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStyle>
#include <cmath>

AlertsPane::AlertsPane(SettingsStore &store, SettingsNotifier &notifier, AlertCheck &alerts,
                       QWidget *parent)
    : PreferencesPane(parent)
    , m_ui(std::make_unique<Ui::AlertsPane>())
    , m_store(store)
    , m_notifier(notifier)
    , m_alerts(alerts)
{
    m_ui->setupUi(this);
    // Qt has no stand-in that means "add" (its nearest is a new folder): without
    // the theme's icon the button shows its text alone.
    m_ui->addButton->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    connect(m_ui->addButton, &QPushButton::clicked, this, &AlertsPane::addRow);
    // `clicked` comes from the user only: showing the stored choice writes nothing.
    connect(m_ui->soundButton, &QCheckBox::clicked, this, &AlertsPane::changeSound);
}

AlertsPane::~AlertsPane() = default;

QIcon AlertsPane::toolbarItemImage() const
{
    return QIcon::fromTheme(QStringLiteral("preferences-other"),
                            style()->standardIcon(QStyle::SP_FileDialogDetailedView));
}

OverlayScrollView *AlertsPane::scrollView() const
{
    return m_ui->scrollView;
}

AlertListView *AlertsPane::listView() const
{
    return m_ui->bottomView;
}

QPushButton *AlertsPane::addButton() const
{
    return m_ui->addButton;
}

QCheckBox *AlertsPane::soundButton() const
{
    return m_ui->soundButton;
}

void AlertsPane::changeSound()
{
    UserSettings(m_store).setAlertSound(m_ui->soundButton->isChecked());
}

void AlertsPane::loadFromSettings()
{
    m_ui->scrollView->setDocumentView(m_ui->bottomView);
    m_ui->scrollView->setVerticalScroller(new OverlayScroller(Qt::Vertical));
    m_ui->soundButton->setChecked(UserSettings(m_store).alertSound());

    const QList<AlertRule> rules = AlertRuleStore(m_store).rules();
    for (const AlertRule &rule : rules) {
        m_layout.start();
        placeRow(new AlertRowEditor(m_store, m_notifier, m_alerts, rule));
    }
    if (!rules.isEmpty()) {
        growContainer();
    }
}

void AlertsPane::addRow()
{
    m_layout.start();
    placeRow(new AlertRowEditor(m_store, m_notifier, m_alerts, AlertRule{}));
    growContainer();
}

void AlertsPane::removeRow(AlertRowEditor *controller)
{
    const qsizetype index = m_rows.indexOf(controller);
    if (index < 0) {
        return;
    }
    m_layout.removeRow(index);
    m_rows.removeAt(index);
    for (qsizetype i = index; i < m_rows.size(); ++i) {
        m_rows.at(i)->move(m_layout.rowOrigin(i).toPoint());
    }
    // The row asked from inside its own button's click: let that return
    // before the row goes.
    controller->hide();
    controller->disconnect(this);
    controller->deleteLater();

    setContainerHeight(m_layout.shrunkContainerHeight(m_ui->scrollView->height()));
}

void AlertsPane::placeRow(AlertRowEditor *row)
{
    connect(row, &AlertRowEditor::ruleRemoved, this, [this, row] { removeRow(row); });
    row->setParent(m_ui->bottomView);
    row->move(m_layout.placeRow().toPoint());
    row->show();
    m_rows.append(row);
}

void AlertsPane::growContainer()
{
    if (const auto height = m_layout.grownContainerHeight(m_ui->scrollView->height())) {
        setContainerHeight(*height);
    }
}

void AlertsPane::setContainerHeight(double height)
{
    AlertListView *container = m_ui->bottomView;
    container->resize(container->width(), int(std::lround(height)));
}
