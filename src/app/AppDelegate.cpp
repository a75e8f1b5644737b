/*
 * Runs the launch sequence once the application object exists: crash reporting first, so that it
 * is already started during the later steps, then the default settings, and the UI manager last,
 * with the defaults already registered.
 */
#include "app/AppDelegate.h"

#include "TarvexConfig.h"
#include "app/DefaultSettings.h"
#include "platform/CrashReporter.h"
#include "platform/SettingsStore.h"
#include "statusbar/UIManager.h"

AppDelegate::AppDelegate(QObject *parent)
    : AppDelegate(SettingsStore::standard(), UIManager::sharedManager(), parent)
{}

AppDelegate::AppDelegate(SettingsStore &store, UIManager &manager, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_manager(manager)
{}

void AppDelegate::applicationDidFinishLaunching()
{
    CrashReporter::start(QStringLiteral(TARVEX_CRASH_REPORTER_KEY));
    DefaultSettings::registerDefaults(m_store);
    m_store.synchronize();
    m_manager.start();
}
