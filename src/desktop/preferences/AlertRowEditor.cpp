#include "preferences/AlertRowEditor.h"

#include "alerts/AlertCheck.h"
#include "alerts/AlertLabels.h"
#include "alerts/AlertRuleStore.h"
#include "market/MarketCatalogue.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "ui_AlertRowEditor.h"

#include <QEvent>
#include <QStyle>

namespace {

// Each item carries the text that is stored; its label may be translated.
void addValues(QComboBox *button, const QStringList &values,
               QString (*label)(const QString &) = nullptr)
{
    for (const QString &value : values) {
        button->addItem(label ? label(value) : value, value);
    }
}

// The stored text of the chosen item, whatever its label says.
QString valueOf(const QComboBox *button)
{
    const QVariant value = button->currentData();
    return value.isValid() ? value.toString() : button->currentText();
}

// Selects the item that stores `value`; a value the menu lacks is added
// first, so that a stored value the catalogue no longer knows still shows.
void selectValue(QComboBox *button, const QString &value)
{
    if (value.isNull()) {
        return;
    }
    int index = button->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        button->addItem(value, value);
        index = button->count() - 1;
    }
    button->setCurrentIndex(index);
}

} // namespace

AlertRowEditor::AlertRowEditor(SettingsStore &store, SettingsNotifier &notifier, AlertCheck &alerts,
                               const AlertRule &rule, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::AlertRowEditor>())
    , m_store(store)
    , m_notifier(notifier)
    , m_alerts(alerts)
    , m_invalid(rule.invalid)
    , m_identifier(rule.identifier)
    , m_market(rule.market)
    , m_condition(rule.condition)
    , m_currency(rule.currency)
    , m_price(rule.price)
{
    m_ui->setupUi(this);
    loadRule();
}

AlertRowEditor::~AlertRowEditor() = default;

QComboBox *AlertRowEditor::marketButton() const
{
    return m_ui->marketButton;
}

QComboBox *AlertRowEditor::conditionButton() const
{
    return m_ui->conditionButton;
}

QComboBox *AlertRowEditor::currencyButton() const
{
    return m_ui->currencyButton;
}

QLineEdit *AlertRowEditor::amountField() const
{
    return m_ui->amountField;
}

QToolButton *AlertRowEditor::deleteButton() const
{
    return m_ui->deleteButton;
}

QToolButton *AlertRowEditor::refreshButton() const
{
    return m_ui->refreshButton;
}

void AlertRowEditor::loadRule()
{
    m_ui->deleteButton->setIcon(QIcon::fromTheme(
        QStringLiteral("list-remove"), style()->standardIcon(QStyle::SP_DialogDiscardButton)));
    m_ui->refreshButton->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh"),
                                                  style()->standardIcon(QStyle::SP_BrowserReload)));
    // A hidden re-arm button keeps its place, so the row does not reflow.
    QSizePolicy policy = m_ui->refreshButton->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_ui->refreshButton->setSizePolicy(policy);

    if (m_identifier.isNull()) {
        m_identifier = AlertRuleStore::makeIdentifier();
    }

    // The wheel scrolls the list, never a pop-up under the pointer: a rule
    // must not change while the user only scrolls past it.
    for (QComboBox *button : {m_ui->marketButton, m_ui->conditionButton, m_ui->currencyButton}) {
        button->setFocusPolicy(Qt::StrongFocus);
        button->installEventFilter(this);
    }

    addValues(m_ui->marketButton, MarketCatalogue::marketNames());
    addValues(m_ui->conditionButton,
              {AlertRuleKeys::Greater, AlertRuleKeys::Less, AlertRuleKeys::Moves},
              &AlertLabels::conditionLabel);
    // A "moves by" amount is a percentage, not a price.
    const auto showUnit = [this] {
        const bool percent =
            m_ui->conditionButton->currentData().toString() == AlertRuleKeys::Moves;
        m_ui->amountField->setPlaceholderText(percent ? QStringLiteral("%") : QString());
    };
    connect(m_ui->conditionButton, &QComboBox::currentIndexChanged, this, showUnit);
    // The row is of fixed width: "涨跌超过" must not be the one that is cut.
    m_ui->conditionButton->setMinimumWidth(m_ui->conditionButton->sizeHint().width());
    addValues(m_ui->currencyButton, {AlertRuleKeys::Rmb, AlertRuleKeys::Usd});
    selectValue(m_ui->marketButton, m_market);
    selectValue(m_ui->conditionButton, m_condition);
    selectValue(m_ui->currencyButton, m_currency);
    if (!m_price.isNull()) {
        m_ui->amountField->setText(m_price);
    }
    m_ui->refreshButton->setVisible(m_invalid);
    showUnit();

    // Only the user's own choices and edits save, never the seeding above.
    connect(m_ui->marketButton, &QComboBox::activated, this, &AlertRowEditor::marketChanged);
    connect(m_ui->conditionButton, &QComboBox::activated, this, &AlertRowEditor::conditionChanged);
    connect(m_ui->currencyButton, &QComboBox::activated, this, &AlertRowEditor::conditionChanged);
    connect(m_ui->amountField, &QLineEdit::textEdited, this, &AlertRowEditor::amountEdited);
    connect(m_ui->deleteButton, &QToolButton::clicked, this, &AlertRowEditor::remove);
    connect(m_ui->refreshButton, &QToolButton::clicked, this, &AlertRowEditor::refresh);

    connect(&m_alerts, &AlertCheck::ruleFired, this, &AlertRowEditor::ruleFired);
}

void AlertRowEditor::update()
{
    AlertRuleStore(m_store).save(m_identifier, valueOf(m_ui->marketButton),
                                 valueOf(m_ui->conditionButton), valueOf(m_ui->currencyButton),
                                 m_ui->amountField->text());
    m_ui->refreshButton->hide();
    Q_EMIT m_notifier.rulesChanged();
}

void AlertRowEditor::marketChanged()
{
    if (!m_ui->amountField->text().isEmpty()) {
        update();
    }
}

void AlertRowEditor::conditionChanged()
{
    if (!m_ui->amountField->text().isEmpty()) {
        update();
    }
}

void AlertRowEditor::amountEdited()
{
    update();
}

void AlertRowEditor::refresh()
{
    update();
}

void AlertRowEditor::remove()
{
    AlertRuleStore(m_store).remove(m_identifier);
    Q_EMIT m_notifier.rulesChanged();
    Q_EMIT ruleRemoved();
}

bool AlertRowEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && qobject_cast<QComboBox *>(watched)) {
        // Unaccepted, the event goes on to the row's parents and so to the scroll view.
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AlertRowEditor::ruleFired(const QString &identifier)
{
    if (identifier == m_identifier) {
        m_invalid = true;
        m_ui->refreshButton->show();
    }
}
