#include "statusbar/StatusMenu.h"

#include "market/MarketCatalogue.h"
#include "settings/SettingsNotifier.h"
#include "settings/UserSettings.h"

#include <QActionGroup>
#include <QCoreApplication>

StatusMenu::StatusMenu(SettingsStore &store, SettingsNotifier &notifier, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_notifier(notifier)
    , m_menu(std::make_unique<QMenu>())
{
    // First, and the menu's default: what a click on the item would do.
    QAction *table = m_menu->addAction(tr("显示行情"), this, &StatusMenu::tableRequested);
    m_menu->setDefaultAction(table);
    m_menu->addAction(tr("设置"), this, &StatusMenu::preferencesRequested);

    m_marketMenu = m_menu->addMenu(tr("状态栏行情"));
    m_markets = new QActionGroup(m_marketMenu);
    m_markets->setExclusive(true);
    const auto addMarket = [this](const QString &title, const QString &key) {
        QAction *action = m_marketMenu->addAction(title);
        action->setCheckable(true);
        action->setData(key);
        m_markets->addAction(action);
        connect(action, &QAction::triggered, this, [this, key] { chooseMarket(key); });
    };
    addMarket(tr("无"), QString());
    const QMap<QString, QString> names = MarketCatalogue::namesByKey();
    for (const QString &key : MarketCatalogue::marketKeys()) {
        addMarket(names.value(key), key);
    }
    connect(m_marketMenu, &QMenu::aboutToShow, this, &StatusMenu::checkStoredMarket);
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusMenu::checkStoredMarket);
    checkStoredMarket();

    m_menu->addSeparator();
    m_menu->addAction(tr("退出"), this, [] { QCoreApplication::quit(); });
}

StatusMenu::~StatusMenu() = default;

void StatusMenu::checkStoredMarket()
{
    const QString stored = UserSettings(m_store).statusMarket();
    for (QAction *action : m_markets->actions()) {
        const QString key = action->data().toString();
        const bool chosen = stored.isNull() ? key.isNull() : key == stored;
        if (action->isChecked() != chosen) {
            action->setChecked(chosen);
        }
    }
}

void StatusMenu::chooseMarket(const QString &key)
{
    // As the General pane does: store, then let the status item follow.
    UserSettings(m_store).setStatusMarket(key.isEmpty() ? QString() : key);
    Q_EMIT m_notifier.trayMarketChanged();
}
