#pragma once

#include "tray/DBusMenuTypes.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

// Puts a QMenu on the session bus as com.canonical.dbusmenu, the form in
// which StatusNotifierItem panels show an item's menu. Entries are the menu's
// actions (submenus, separators, check marks and radio groups included); a
// click from the panel triggers the action. Changes to the menu are announced
// so the panel asks again.
class DBusMenuExporter : public QObject
{
    Q_OBJECT

public:
    static inline const QString ObjectPath = QStringLiteral("/MenuBar");

    DBusMenuExporter(const QDBusConnection &connection, QMenu *menu, QObject *parent = nullptr);
    ~DBusMenuExporter() override;

    // False when the bus refuses the object path.
    bool publish();

    uint revision() const { return m_revision; }
    DBusMenuLayoutItem layout(int parentId, int depth, const QStringList &names);
    QVariantMap properties(int id, const QStringList &names) const;
    // "clicked" triggers the entry; false for an unknown id.
    bool event(int id, const QString &eventId);
    // Lets the entry's submenu update itself; true when the layout changed.
    bool aboutToShow(int id);

Q_SIGNALS:
    void layoutUpdated(uint revision, int parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int idOf(QAction *action);
    QAction *actionOf(int id) const;
    QMenu *menuOf(int id) const;
    void watch(QMenu *menu);
    void changed();

    QDBusConnection m_connection;
    QPointer<QMenu> m_menu;
    QHash<QAction *, int> m_ids;
    QHash<int, QPointer<QAction>> m_actions;
    int m_nextId = 1;
    uint m_revision = 1;
    bool m_changePending = false;
    bool m_published = false;
};
