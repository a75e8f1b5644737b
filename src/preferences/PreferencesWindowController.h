#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class PreferencesPane;
class QWidget;

// The preferences window: a toolbar of exclusive items, one per pane, over
// the panes themselves. Created once; closing the window only hides it.
class PreferencesWindowController : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of the panes.
    PreferencesWindowController(const QList<PreferencesPane *> &panes, const QString &title,
                                QObject *parent = nullptr);
    ~PreferencesWindowController() override;

    // General, Notify, About, titled "设置", floating above other windows.
    static std::unique_ptr<PreferencesWindowController> createDefault();

    QWidget *window() const;
    // Shows the window in front and makes it active.
    void showWindow();

private:
    std::unique_ptr<QWidget> m_window;
    QList<PreferencesPane *> m_panes;
};
