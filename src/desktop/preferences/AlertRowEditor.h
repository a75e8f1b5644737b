#pragma once

#include "alerts/AlertRule.h"

#include <QString>
#include <QWidget>
#include <memory>

class AlertCheck;
class SettingsNotifier;
class SettingsStore;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace Ui {
class AlertRowEditor;
}

// One row of the alerts list: edits one alert rule. There is no save button;
// every change is stored at once. A rule that fires while the row is shown
// gets its re-arm button at once.
class AlertRowEditor : public QWidget
{
    Q_OBJECT

public:
    // A row for `rule` on `store`; a rule without an identifier is a new
    // row, which makes itself one and stores nothing until the first save.
    // Null texts leave their controls on the first item (or empty). Told of
    // fired rules by `alerts`; says on `notifier` that it changed the rules.
    AlertRowEditor(SettingsStore &store, SettingsNotifier &notifier, AlertCheck &alerts,
                   const AlertRule &rule, QWidget *parent = nullptr);
    ~AlertRowEditor() override;

    QString identifier() const { return m_identifier; }
    // The texts the row was built with; edits do not change them.
    QString market() const { return m_market; }
    QString condition() const { return m_condition; }
    QString currency() const { return m_currency; }
    QString price() const { return m_price; }
    // Fired when built, or fired since.
    bool isInvalid() const { return m_invalid; }

    QComboBox *marketButton() const;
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
    void marketChanged();
    void conditionChanged();
    // Every edit of the amount saves, also the one that empties it.
    void amountEdited();
    // Re-arms: the same save as update().
    void refresh();
    // Deletes the rule, then says ruleRemoved().
    void remove();

Q_SIGNALS:
    // The row has removed its rule from the store; the list drops the row.
    void ruleRemoved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadRule();
    void ruleFired(const QString &identifier);

    std::unique_ptr<Ui::AlertRowEditor> m_ui;
    SettingsStore &m_store;
    SettingsNotifier &m_notifier;
    AlertCheck &m_alerts;
    bool m_invalid = false;
    QString m_identifier;
    QString m_market;
    QString m_condition;
    QString m_currency;
    QString m_price;
};
