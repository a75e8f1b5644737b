#pragma once

#include <QAccessibleWidget>

class QComboBox;

// Qt names a combo box on Linux by its current item, so a screen reader says
// "CNY" where it should say "Display currency, CNY". This interface names a
// (non-editable) combo box by its accessible name or its label, and keeps the
// current item as its value.
class AccessibleComboBox : public QAccessibleWidget
{
public:
    explicit AccessibleComboBox(QComboBox *comboBox);

    // Once, after the application object exists.
    static void installFactory();

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QComboBox *comboBox() const;
};
