#pragma once

#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

class GeneralPane;

// What the settings file holds right now.
QVariantMap storedOnDisk();

// A stored markets dictionary; a null list leaves its entry out.
QVariant markets(const std::optional<QStringList> &btc, const std::optional<QStringList> &ltc);

// An absent list is a null QVariant; a present one a QStringList.
using OptionalList = QVariant;

// An announcement the notifier made, and the settings file as it was then.
struct Posted
{
    QString name;
    QVariantMap disk;
};

// What the tests of the General pane share: the store and the notifier
// main() would hand the pane, and what the notifier announced. A test class
// derives from it and calls openStore() from initTestCase(), clearSettings()
// from init() and stopObserving() from cleanup().
class GeneralPaneFixture : public QObject
{
protected:
    void openStore();
    // Removes every key the pane writes, and forgets what was announced.
    void clearSettings();
    void stopObserving();

    std::unique_ptr<GeneralPane> loadedPane();
    // Records each announcement with the settings file as it was then.
    void observeAll();
    static void compareList(const QVariantMap &dict, const QString &coin, const OptionalList &want);
    // The titles of the checked exchange boxes, sorted.
    static QStringList checkedTitles(GeneralPane &pane);

    std::unique_ptr<SettingsStore> m_store;
    SettingsNotifier m_notifier;
    QList<Posted> m_posted;
};
