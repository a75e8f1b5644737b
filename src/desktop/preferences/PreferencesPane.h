#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

// A pane of the preferences window. Its controls are built in the
// constructor; loadFromSettings() fills them from the settings once, the first
// time the window shows the pane.
class PreferencesPane : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual QString identifier() const = 0;
    virtual QIcon toolbarItemImage() const = 0;
    virtual QString toolbarItemLabel() const = 0;

    // Runs loadFromSettings() on the first call only.
    void ensureLoaded()
    {
        if (!m_loaded) {
            m_loaded = true;
            loadFromSettings();
        }
    }
    bool isLoaded() const { return m_loaded; }

protected:
    virtual void loadFromSettings() = 0;

private:
    bool m_loaded = false;
};
