#pragma once

#include "alerts/AlertRule.h"

#include <QString>
#include <QWidget>
#include <memory>

class NotificationCenter;
class NotifyViewControllerDelegate;
class SettingsStore;
class QComboBox;
class QLineEdit;
class QToolButton;
class QVariant;

namespace Ui {
class NotifyViewController;
}

// One row of the alerts list: edits one alert rule. There is no save button;
// every change is stored at once. A rule that fires while the row is shown
// gets its re-arm button at once.
class NotifyViewController : public QWidget
{
    Q_OBJECT

public:
    // A row with no rule yet: it makes itself a new identifier and stores
    // nothing until the first save.
    // The short forms work on the standard store and the default centre.
    explicit NotifyViewController(QWidget *parent = nullptr);
    // A row for a stored rule. Null texts leave their controls on the first
    // item (or empty).
    NotifyViewController(const QString &identifier, const QString &agent, const QString &condition,
                         const QString &currency, const QString &price, bool invalid,
                         QWidget *parent = nullptr);
    // A row for `rule` (no identifier: a new row) on `store`, told of fired
    // rules by `center`.
    NotifyViewController(SettingsStore &store, NotificationCenter &center, const AlertRule &rule,
                         QWidget *parent = nullptr);
    ~NotifyViewController() override;

    // Not owned; told when the row has removed its rule.
    NotifyViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(NotifyViewControllerDelegate *delegate) { m_delegate = delegate; }

    QString identifier() const { return m_identifier; }
    // The texts the row was built with; edits do not change them.
    QString agent() const { return m_agent; }
    QString condition() const { return m_condition; }
    QString currency() const { return m_currency; }
    QString price() const { return m_price; }
    // Fired when built, or fired since.
    bool isInvalid() const { return m_invalid; }

    QComboBox *agentButton() const;
    QComboBox *conditionButton() const;
    QComboBox *currencyButton() const;
    QLineEdit *amountField() const;
    QToolButton *deleteButton() const;
    QToolButton *refreshButton() const;

    // QWidget::update(rect) and friends still repaint; update() itself saves.
    using QWidget::update;

public Q_SLOTS:
    // Saves the rule from the controls, armed, and hides the re-arm button.
    void update();
    // Save when the amount is not empty; otherwise the next save takes the
    // new choice along.
    void agentChanged();
    void conditionChanged();
    // Every edit of the amount saves, also the one that empties it.
    void controlTextDidChange();
    // Re-arms: the same save as update().
    void refresh();
    // Deletes the rule, then asks the delegate to drop the row.
    void remove();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void awakeFromNib();
    void invalidNotify(const QVariant &object);

    std::unique_ptr<Ui::NotifyViewController> m_ui;
    SettingsStore &m_store;
    NotificationCenter &m_center;
    bool m_invalid = false;
    NotifyViewControllerDelegate *m_delegate = nullptr;
    QString m_identifier;
    QString m_agent;
    QString m_condition;
    QString m_currency;
    QString m_price;
};
