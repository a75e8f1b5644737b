#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

// The per-user settings store: stored values over registered defaults.
// A read gives the stored value, else the registered default, else an
// invalid QVariant. Values are property-list values (string, number, bool,
// list, map) and live in one JSON object on disk, so they read back in JSON's
// shapes: numbers as double, string lists as QVariantList. Values and defaults
// are put into those shapes when set, so a value reads the same before and
// after a round trip through the file. A null, stored or set, reads as
// absent: the registered default shows through.
//
// Several processes may share one file. A write takes a lock, re-reads the
// file and replaces only the keys this store changed; a read picks up what
// the others wrote as soon as the file changes. A file that does not hold a
// JSON object is kept aside as <file>.corrupt-<timestamp>, never overwritten.
//
// Main thread only.
class SettingsStore
{
    class Private;

public:
    // $XDG_CONFIG_HOME/Tarvex/settings.json
    static QString standardFilePath();

    explicit SettingsStore(const QString &filePath);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // While a batch lives the store looks at the file once, at its first
    // read: the reads of one refresh see one state of the file and cost one
    // stat() between them. Batches nest; outside one, every read looks. A
    // batch may outlive its store (one held by a queued call): it then ends
    // doing nothing.
    class Batch
    {
    public:
        explicit Batch(const SettingsStore &store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        std::weak_ptr<Private> m_store;
    };

    QVariant value(const QString &key) const;
    // The value only if it is a dictionary.
    std::optional<QVariantMap> dictionaryValue(const QString &key) const;
    // An invalid or null QVariant removes the stored value, so the default
    // shows again.
    void setValue(const QString &key, const QVariant &value);
    void removeValue(const QString &key);
    // Merges into the registered layer for this run; never written to disk.
    // A key registered again takes the later default.
    void registerDefaults(const QVariantMap &defaults);
    // Writes the pending changes now; false when they could not be written
    // (they stay pending). Unflushed changes are written soon after anyway
    // (once the event loop runs), when the application quits, and at the
    // latest when the store is destroyed.
    bool synchronize();

    QString filePath() const;
    // False when there was no file yet as the store was made: the program's
    // first start on this account. A damaged or unreadable file was there.
    bool fileExistedAtOpen() const;

private:
    std::shared_ptr<Private> d;
};
