#include "preferences/PreferencesWindowController.h"

#include "preferences/PreferencesPane.h"

#include <QWidget>

// Placeholder until the preferences window lands.
PreferencesWindowController::PreferencesWindowController(const QList<PreferencesPane *> &panes,
                                                         const QString &title, QObject *parent)
    : QObject(parent)
    , m_window(std::make_unique<QWidget>())
    , m_panes(panes)
{
    m_window->setWindowTitle(title);
}

PreferencesWindowController::~PreferencesWindowController() = default;

std::unique_ptr<PreferencesWindowController> PreferencesWindowController::createDefault()
{
    return std::make_unique<PreferencesWindowController>(QList<PreferencesPane *>{},
                                                         QStringLiteral("设置"));
}

QWidget *PreferencesWindowController::window() const
{
    return m_window.get();
}

void PreferencesWindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
