#include "widgets/AccessibleComboBox.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace {

QAccessibleInterface *comboBoxFactory(const QString &className, QObject *object)
{
    auto *comboBox = qobject_cast<QComboBox *>(object);
    if (className != u"QComboBox" || !comboBox || comboBox->isEditable() ||
        comboBox->accessibleName().isEmpty()) {
        return nullptr;
    }
    return new AccessibleComboBox(comboBox);
}

} // namespace

AccessibleComboBox::AccessibleComboBox(QComboBox *comboBox)
    : QAccessibleWidget(comboBox, QAccessible::ComboBox)
{}

void AccessibleComboBox::installFactory()
{
    QAccessible::installFactory(comboBoxFactory);
}

QComboBox *AccessibleComboBox::comboBox() const
{
    return static_cast<QComboBox *>(widget());
}

QString AccessibleComboBox::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return widget()->accessibleName();
    case QAccessible::Value:
        return comboBox()->currentText();
    default:
        return QAccessibleWidget::text(t);
    }
}

// The list that pops up, as Qt's own interface offers it.
int AccessibleComboBox::childCount() const
{
    return comboBox()->view() ? 1 : 0;
}

QAccessibleInterface *AccessibleComboBox::child(int index) const
{
    if (index != 0 || !comboBox()->view()) {
        return nullptr;
    }
    return QAccessible::queryAccessibleInterface(comboBox()->view());
}

int AccessibleComboBox::indexOfChild(const QAccessibleInterface *child) const
{
    return child && comboBox()->view() && child->object() == comboBox()->view() ? 0 : -1;
}

QStringList AccessibleComboBox::actionNames() const
{
    return QStringList{QAccessibleActionInterface::showMenuAction(),
                       QAccessibleActionInterface::pressAction()} +
           QAccessibleWidget::actionNames();
}

void AccessibleComboBox::doAction(const QString &actionName)
{
    if (actionName == QAccessibleActionInterface::showMenuAction() ||
        actionName == QAccessibleActionInterface::pressAction()) {
        if (comboBox()->view()->isVisible()) {
            comboBox()->hidePopup();
        } else {
            comboBox()->showPopup();
        }
        return;
    }
    QAccessibleWidget::doAction(actionName);
}
