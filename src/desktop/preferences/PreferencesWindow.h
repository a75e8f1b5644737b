#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class AlertCheck;
class PreferencesPane;
class SettingsNotifier;
class SettingsStore;
class QActionGroup;
class QMainWindow;
class QStackedWidget;
class QToolBar;
class QWidget;

// The preferences window: a toolbar of exclusive items, one per pane, over
// the panes themselves. Created once; closing the window only hides it.
class PreferencesWindow : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of the panes. The first pane is shown.
    PreferencesWindow(const QList<PreferencesPane *> &panes, const QString &title,
                      QObject *parent = nullptr);
    ~PreferencesWindow() override;

    // General, Notify, About, titled "设置", floating above other windows.
    static std::unique_ptr<PreferencesWindow>
    createDefault(SettingsStore &store, SettingsNotifier &notifier, AlertCheck &alerts);

    QWidget *window() const;
    // Shows the window in front and makes it active.
    void showWindow();

    QList<PreferencesPane *> panes() const { return m_panes; }
    PreferencesPane *currentPane() const;
    // Loads the pane's controls the first time, shows it and gives the window
    // the pane's size (the user cannot resize it). An index out of range
    // changes nothing.
    void selectPane(int index);

private:
    void fitToCurrentPane();

    std::unique_ptr<QMainWindow> m_window;
    QToolBar *m_toolBar = nullptr;
    QActionGroup *m_actions = nullptr;
    QStackedWidget *m_stack = nullptr;
    QList<PreferencesPane *> m_panes;
};
