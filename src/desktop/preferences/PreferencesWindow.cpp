#include "preferences/PreferencesWindow.h"

#include "preferences/AboutPane.h"
#include "preferences/AlertsPane.h"
#include "preferences/GeneralPane.h"
#include "preferences/PreferencesPane.h"

#include <QAction>
#include <QActionGroup>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolBar>

namespace {

// A stacked widget asks for room for its largest page, and honours every
// page's own minimum size, shown or not. The preferences window fits the
// pane it shows, so this one asks for the current page only.
class PaneStack : public QStackedWidget
{
public:
    using QStackedWidget::QStackedWidget;

    QSize sizeHint() const override
    {
        const QWidget *page = currentWidget();
        return page ? page->sizeHint().expandedTo(minimumSizeHint()) : QStackedWidget::sizeHint();
    }

    QSize minimumSizeHint() const override
    {
        const QWidget *page = currentWidget();
        if (!page) {
            return QStackedWidget::minimumSizeHint();
        }
        return page->minimumSizeHint().expandedTo(page->minimumSize()).expandedTo(QSize(0, 0));
    }
};

// Qt's own stand-ins for missing theme icons come as small as 16 px, and a
// smaller icon lifts its label out of line with the others: every toolbar
// icon is drawn at the toolbar's icon size.
QIcon toolbarIcon(const QIcon &icon, const QSize &size)
{
    if (icon.isNull() || icon.actualSize(size) == size) {
        return icon;
    }
    QPixmap largest = icon.pixmap(icon.actualSize(QSize(1024, 1024)));
    largest.setDevicePixelRatio(1.0);
    const QPixmap scaled = largest.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap canvas(size);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawPixmap((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2,
                       scaled);
    painter.end();
    return QIcon(canvas);
}

} // namespace

PreferencesWindow::PreferencesWindow(const QList<PreferencesPane *> &panes, const QString &title,
                                     QObject *parent)
    : QObject(parent)
    , m_window(std::make_unique<QMainWindow>())
    , m_panes(panes)
{
    m_window->setWindowTitle(title);
    // No menu for hiding the toolbar: without it the panes cannot be reached.
    m_window->setContextMenuPolicy(Qt::NoContextMenu);

    m_toolBar = new QToolBar(m_window.get());
    m_toolBar->setObjectName(QStringLiteral("preferencesToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_window->addToolBar(Qt::TopToolBarArea, m_toolBar);

    m_actions = new QActionGroup(this);
    m_actions->setExclusive(true);

    m_stack = new PaneStack(m_window.get());
    m_window->setCentralWidget(m_stack);

    for (int i = 0; i < m_panes.size(); ++i) {
        PreferencesPane *pane = m_panes.at(i);
        m_stack->addWidget(pane);
        QAction *action = m_toolBar->addAction(
            toolbarIcon(pane->toolbarItemImage(), m_toolBar->iconSize()), pane->toolbarItemLabel());
        action->setObjectName(pane->identifier());
        action->setCheckable(true);
        // Ctrl+1, Ctrl+2, ...: the panes from the keyboard.
        if (i < 9) {
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)));
        }
        m_actions->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] { selectPane(i); });
        // A toolbar keeps its buttons out of the Tab chain; these switch panes,
        // so they belong in it.
        if (QWidget *button = m_toolBar->widgetForAction(action)) {
            button->setFocusPolicy(Qt::TabFocus);
            button->setAccessibleName(pane->toolbarItemLabel());
        }
    }
    // Escape closes, as in a dialog; the window stays for the next time.
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), m_window.get());
    connect(close, &QShortcut::activated, m_window.get(), &QWidget::close);
    selectPane(0);
}

PreferencesWindow::~PreferencesWindow() = default;

std::unique_ptr<PreferencesWindow> PreferencesWindow::createDefault(SettingsStore &store,
                                                                    SettingsNotifier &notifier,
                                                                    AlertCheck &alerts)
{
    auto controller = std::make_unique<PreferencesWindow>(
        QList<PreferencesPane *>{new GeneralPane(store, notifier),
                                 new AlertsPane(store, notifier, alerts), new AboutPane},
        //: The preferences window's title.
        tr("设置"));
    // The floating level: above ordinary windows.
    controller->window()->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return controller;
}

QWidget *PreferencesWindow::window() const
{
    return m_window.get();
}

void PreferencesWindow::showWindow()
{
    const bool firstShow = !m_window->isVisible();
    if (firstShow) {
        // Sizes taken before the style and fonts were applied are off.
        m_window->ensurePolished();
        fitToCurrentPane();
    }
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    if (firstShow) {
        // Some layouts (hidden form rows) settle their sizes only once shown.
        fitToCurrentPane();
    }
    m_window->raise();
    m_window->activateWindow();
}

PreferencesPane *PreferencesWindow::currentPane() const
{
    return qobject_cast<PreferencesPane *>(m_stack->currentWidget());
}

void PreferencesWindow::selectPane(int index)
{
    if (index < 0 || index >= m_panes.size()) {
        return;
    }
    PreferencesPane *pane = m_panes.at(index);
    pane->ensureLoaded();
    // Hidden panes must not hold the window open: with no size policy of
    // their own, the stack's layout leaves them out of its sizes.
    for (PreferencesPane *other : std::as_const(m_panes)) {
        const QSizePolicy::Policy policy =
            other == pane ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        other->setSizePolicy(policy, policy);
    }
    m_stack->setCurrentWidget(pane);
    m_actions->actions().at(index)->setChecked(true);
    fitToCurrentPane();
}

void PreferencesWindow::fitToCurrentPane()
{
    // Each pane is laid out for one size, so the window takes exactly that
    // size: a larger window only left empty space beside a fixed-size pane.
    // Lift the previous pane's size first, so that the window may shrink.
    m_window->setMinimumSize(0, 0);
    m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_stack->updateGeometry();
    m_window->layout()->activate();
    m_window->setFixedSize(m_window->sizeHint().expandedTo(m_window->minimumSizeHint()));
}
