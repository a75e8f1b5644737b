#include "widgets/AccessibleComboBox.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace {

QAccessibleInterface *comboBoxFactory(const QString &className, QObject *object)
{
    // Asked once per widget, possibly before the form has named it: the
    // name is looked at when it is read.
    auto *comboBox = qobject_cast<QComboBox *>(object);
    if (className != u"QComboBox" || !comboBox || comboBox->isEditable()) {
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
    case QAccessible::Name: {
        // Its own name, else its label's, and only else (as Qt does) its value.
        const QString name = QAccessibleWidget::text(t);
        return name.isEmpty() ? comboBox()->currentText() : name;
    }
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
