#include "tray/DBusMenuExporter.h"

#include "tray/DBusMenuAdaptor.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QMenu>
#include <QTimer>

namespace {

// dbusmenu labels mark the mnemonic with "_" as Qt marks it with "&".
QString dbusLabel(QString text)
{
    text.replace(u'_', QStringLiteral("__"));
    QString label;
    label.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&') {
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                label += u'&';
                ++i;
            } else {
                label += u'_';
            }
        } else {
            label += text.at(i);
        }
    }
    return label;
}

QVariantMap allProperties(const QAction *action)
{
    QVariantMap properties;
    if (action->isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        properties.insert(QStringLiteral("label"), dbusLabel(action->text()));
    }
    if (!action->isEnabled()) {
        properties.insert(QStringLiteral("enabled"), false);
    }
    if (!action->isVisible()) {
        properties.insert(QStringLiteral("visible"), false);
    }
    if (action->isCheckable()) {
        const bool radio = action->actionGroup() && action->actionGroup()->isExclusive();
        properties.insert(QStringLiteral("toggle-type"),
                          radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
    }
    if (action->menu()) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    return properties;
}

QVariantMap only(const QVariantMap &properties, const QStringList &names)
{
    if (names.isEmpty()) {
        return properties;
    }
    QVariantMap chosen;
    for (const QString &name : names) {
        const auto it = properties.constFind(name);
        if (it != properties.constEnd()) {
            chosen.insert(name, *it);
        }
    }
    return chosen;
}

} // namespace

DBusMenuExporter::DBusMenuExporter(const QDBusConnection &connection, QMenu *menu, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_menu(menu)
{
    registerDBusMenuTypes();
    new DBusMenuAdaptor(this);
    if (m_menu) {
        watch(m_menu);
    }
}

DBusMenuExporter::~DBusMenuExporter()
{
    if (m_published) {
        m_connection.unregisterObject(ObjectPath);
    }
}

bool DBusMenuExporter::publish()
{
    if (!m_published) {
        m_published =
            m_connection.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors);
    }
    return m_published;
}

void DBusMenuExporter::watch(QMenu *menu)
{
    menu->installEventFilter(this);
    for (QAction *action : menu->actions()) {
        if (QMenu *sub = action->menu()) {
            watch(sub);
        }
    }
}

bool DBusMenuExporter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ActionAdded:
        if (QMenu *sub = static_cast<QActionEvent *>(event)->action()->menu()) {
            watch(sub);
        }
        changed();
        break;
    case QEvent::ActionChanged:
    case QEvent::ActionRemoved:
        changed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Many changes in a row (a menu being rebuilt) make one announcement.
void DBusMenuExporter::changed()
{
    ++m_revision;
    if (m_changePending) {
        return;
    }
    m_changePending = true;
    QTimer::singleShot(0, this, [this] {
        m_changePending = false;
        Q_EMIT layoutUpdated(m_revision, 0);
    });
}

int DBusMenuExporter::idOf(QAction *action)
{
    const auto it = m_ids.constFind(action);
    if (it != m_ids.constEnd()) {
        return *it;
    }
    const int id = m_nextId++;
    m_ids.insert(action, id);
    m_actions.insert(id, action);
    connect(action, &QObject::destroyed, this, [this, action, id] {
        m_ids.remove(action);
        m_actions.remove(id);
    });
    return id;
}

QAction *DBusMenuExporter::actionOf(int id) const
{
    return m_actions.value(id).data();
}

QMenu *DBusMenuExporter::menuOf(int id) const
{
    if (id == 0) {
        return m_menu.data();
    }
    QAction *action = actionOf(id);
    return action ? action->menu() : nullptr;
}

DBusMenuLayoutItem DBusMenuExporter::layout(int parentId, int depth, const QStringList &names)
{
    DBusMenuLayoutItem item;
    item.id = parentId;
    if (parentId == 0) {
        item.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (QAction *action = actionOf(parentId)) {
        item.properties = only(allProperties(action), names);
    }
    QMenu *menu = menuOf(parentId);
    if (!menu || depth == 0) {
        return item;
    }
    for (QAction *action : menu->actions()) {
        item.children.append(layout(idOf(action), depth < 0 ? -1 : depth - 1, names));
    }
    return item;
}

QVariantMap DBusMenuExporter::properties(int id, const QStringList &names) const
{
    if (id == 0) {
        return only({{QStringLiteral("children-display"), QStringLiteral("submenu")}}, names);
    }
    const QAction *action = actionOf(id);
    return action ? only(allProperties(action), names) : QVariantMap();
}

bool DBusMenuExporter::event(int id, const QString &eventId)
{
    QAction *action = actionOf(id);
    if (!action && id != 0) {
        return false;
    }
    if (eventId == u"clicked" && action && action->isEnabled() && !action->menu()) {
        // Out of the bus call first: the action may open windows or quit.
        QTimer::singleShot(0, action, &QAction::trigger);
    } else if (eventId == u"opened") {
        aboutToShow(id);
    }
    return true;
}

bool DBusMenuExporter::aboutToShow(int id)
{
    QMenu *menu = menuOf(id);
    if (!menu) {
        return false;
    }
    const uint before = m_revision;
    Q_EMIT menu->aboutToShow();
    return m_revision != before;
}
