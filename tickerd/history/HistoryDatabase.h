#pragma once

#include "history/HistoryPoint.h"
#include "history/PriceCycle.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The price history on disk: a SQLite database in WAL mode, one transaction
// per cycle, which also drops what is past the history's spans, so the file
// stays the same size once a month is in. Every statement binds its values.
// A file that is not a database of ours, or is damaged, is moved aside to
// "<path>.corrupt-<time>" and a new one is made in its place.
class HistoryDatabase
{
public:
    // $STATE_DIRECTORY/history.sqlite (the service manager's StateDirectory=),
    // else $XDG_STATE_HOME/tarvex/history.sqlite, else
    // ~/.local/state/tarvex/history.sqlite.
    static QString defaultPath();

    // Null when no database can be had there (a directory that cannot be
    // made, a file of a newer schema, ...): `message` says why. Otherwise
    // `message` names a damaged file that was moved aside, if any.
    static std::unique_ptr<HistoryDatabase> open(const QString &path, QString *message);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase &) = delete;
    HistoryDatabase &operator=(const HistoryDatabase &) = delete;

    QString path() const { return m_path; }

    using Visit = std::function<void(const QString &market, bool coarse, const HistoryPoint &)>;
    // Every point from `fineSince` (fine) and `coarseSince` (coarse) on, each
    // market's oldest first.
    void load(qint64 fineSince, qint64 coarseSince, const Visit &visit);

    // Cycles in one transaction: their points, the five-minute point of
    // each of their markets, and the fine points before `fineBefore` and coarse
    // ones before `coarseBefore` gone. A damaged database found here is moved
    // aside and replaced by an empty one (`error` says so); false when the
    // cycle is not stored.
    bool write(const QList<PriceCycle> &cycles, qint64 coarseStep, qint64 fineBefore,
               qint64 coarseBefore, QString *error);

private:
    explicit HistoryDatabase(QString path);
    enum class Outcome
    {
        Ok,
        Damaged,
        Failed
    };
    Outcome openFile(QString *error);
    void close();
    Outcome prepare(QString *error);
    QString moveAside();
    qint64 marketId(const QString &market, Outcome *outcome);
    Outcome outcomeOf(int code) const;
    QString lastError() const;

    QString m_path;
    sqlite3 *m_db = nullptr;
    QHash<QString, qint64> m_marketIds;
    struct Statements;
    std::unique_ptr<Statements> m_statements;
};
