#include "history/HistoryDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// The schema this build writes; a file of a later one is left alone. Rows
// are keyed by time first: each cycle's rows go at the end of the tree, which
// keeps its pages full, and the oldest go from its start.
constexpr int kSchema = 1;

constexpr auto kCreate = R"sql(
CREATE TABLE IF NOT EXISTS markets(id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS fine(
    time INTEGER NOT NULL, market INTEGER NOT NULL, usd, cny,
    PRIMARY KEY(time, market)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS coarse(
    slot INTEGER NOT NULL, market INTEGER NOT NULL, time INTEGER NOT NULL, usd, cny,
    PRIMARY KEY(slot, market)) WITHOUT ROWID;
PRAGMA user_version = 1;
)sql";

// Makes the missing directories of `path` 0700: the history is the user's own.
bool makeDirectories(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString made;
    for (const QString &part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        made += u'/' + part;
        if (::mkdir(QFile::encodeName(made).constData(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return QFileInfo(absolute).isDir();
}

// A price of whole cents is stored as its cents, an integer (of 4 or 6
// bytes rather than 8: a third of the file); any other as a real. The price
// columns have no type, so that SQLite keeps each as it is given.
void bindPrice(sqlite3_stmt *statement, int index, double value)
{
    if (std::isnan(value)) {
        sqlite3_bind_null(statement, index);
        return;
    }
    const double cents = std::round(value * 100);
    if (std::abs(cents) < 1e15 && cents / 100 == value) {
        sqlite3_bind_int64(statement, index, qint64(cents));
    } else {
        sqlite3_bind_double(statement, index, value);
    }
}

double columnPrice(sqlite3_stmt *statement, int index)
{
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return double(sqlite3_column_int64(statement, index)) / 100;
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    default:
        return PriceCycle::kUnknown;
    }
}

} // namespace

// The statements of a cycle, prepared once.
struct HistoryDatabase::Statements
{
    sqlite3_stmt *begin = nullptr;
    sqlite3_stmt *commit = nullptr;
    sqlite3_stmt *rollback = nullptr;
    sqlite3_stmt *insertMarket = nullptr;
    sqlite3_stmt *insertFine = nullptr;
    sqlite3_stmt *upsertCoarse = nullptr;
    sqlite3_stmt *pruneFine = nullptr;
    sqlite3_stmt *pruneCoarse = nullptr;

    ~Statements()
    {
        for (sqlite3_stmt *statement : {begin, commit, rollback, insertMarket, insertFine,
                                        upsertCoarse, pruneFine, pruneCoarse}) {
            sqlite3_finalize(statement);
        }
    }
};

QString HistoryDatabase::defaultPath()
{
    const QString name = QStringLiteral("history.sqlite");
    // The service manager's StateDirectory= (several are separated by ':').
    const QString state = qEnvironmentVariable("STATE_DIRECTORY").section(u':', 0, 0);
    if (state.startsWith(u'/')) {
        return state + u'/' + name;
    }
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!base.startsWith(u'/')) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return base + QStringLiteral("/tarvex/") + name;
}

HistoryDatabase::HistoryDatabase(QString path)
    : m_path(std::move(path))
{}

HistoryDatabase::~HistoryDatabase()
{
    close();
}

std::unique_ptr<HistoryDatabase> HistoryDatabase::open(const QString &path, QString *message)
{
    message->clear();
    if (!makeDirectories(QFileInfo(path).absolutePath())) {
        *message = QStringLiteral("cannot make the directory of %1").arg(path);
        return nullptr;
    }
    std::unique_ptr<HistoryDatabase> database(new HistoryDatabase(path));
    QString error;
    Outcome outcome = database->openFile(&error);
    if (outcome == Outcome::Damaged) {
        database->close();
        const QString aside = database->moveAside();
        if (aside.isEmpty()) {
            *message =
                QStringLiteral("%1 is damaged (%2) and cannot be moved aside").arg(path, error);
            return nullptr;
        }
        *message = QStringLiteral("%1 was damaged (%2): moved aside to %3, starting empty")
                       .arg(path, error, aside);
        outcome = database->openFile(&error);
    }
    if (outcome != Outcome::Ok) {
        *message = QStringLiteral("cannot use %1: %2").arg(path, error);
        return nullptr;
    }
    return database;
}

HistoryDatabase::Outcome HistoryDatabase::outcomeOf(int code) const
{
    const int primary = code & 0xff;
    if (primary == SQLITE_OK || primary == SQLITE_ROW || primary == SQLITE_DONE) {
        return Outcome::Ok;
    }
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? Outcome::Damaged
                                                                 : Outcome::Failed;
}

QString HistoryDatabase::lastError() const
{
    return m_db != nullptr ? QString::fromUtf8(sqlite3_errmsg(m_db))
                           : QStringLiteral("out of memory");
}

HistoryDatabase::Outcome HistoryDatabase::openFile(QString *error)
{
    const QByteArray file = QFile::encodeName(m_path);
    int code =
        sqlite3_open_v2(file.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (code != SQLITE_OK) {
        *error = lastError();
        return outcomeOf(code);
    }
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 2000);

    // Each step names what failed; a file that is no database fails the first.
    auto exec = [this, error](const char *sql) {
        char *text = nullptr;
        const int result = sqlite3_exec(m_db, sql, nullptr, nullptr, &text);
        if (result != SQLITE_OK) {
            *error = QString::fromUtf8(text != nullptr ? text : sqlite3_errstr(result));
        }
        sqlite3_free(text);
        return outcomeOf(result);
    };
    auto single = [this, error](const char *sql, QByteArray *value) {
        sqlite3_stmt *statement = nullptr;
        int result = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        if (result == SQLITE_OK) {
            result = sqlite3_step(statement);
            if (result == SQLITE_ROW) {
                *value =
                    QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            }
        }
        if (outcomeOf(result) != Outcome::Ok) {
            *error = lastError();
        }
        sqlite3_finalize(statement);
        return outcomeOf(result);
    };

    QByteArray value;
    // The log is folded back into the file at every 256 pages (1 MiB) and
    // kept no larger than that: a cycle writes a few pages.
    sqlite3_wal_autocheckpoint(m_db, 256);
    for (Outcome step :
         {exec("PRAGMA journal_mode = WAL"), exec("PRAGMA synchronous = NORMAL"),
          exec("PRAGMA journal_size_limit = 1048576"), single("PRAGMA user_version", &value)}) {
        if (step != Outcome::Ok) {
            return step;
        }
    }
    if (value.toInt() > kSchema) {
        *error = QStringLiteral("written by a later version (schema %1)").arg(value.toInt());
        return Outcome::Failed;
    }
    if (const Outcome checked = single("PRAGMA quick_check", &value); checked != Outcome::Ok) {
        return checked;
    }
    if (value != "ok") {
        *error = QString::fromUtf8(value.left(200));
        return Outcome::Damaged;
    }
    if (const Outcome created = exec(kCreate); created != Outcome::Ok) {
        return created;
    }
    return prepare(error);
}

HistoryDatabase::Outcome HistoryDatabase::prepare(QString *error)
{
    m_statements = std::make_unique<Statements>();
    const std::pair<sqlite3_stmt **, const char *> sql[] = {
        {&m_statements->begin, "BEGIN IMMEDIATE"},
        {&m_statements->commit, "COMMIT"},
        {&m_statements->rollback, "ROLLBACK"},
        {&m_statements->insertMarket, "INSERT INTO markets(key) VALUES(?1) "
                                      "ON CONFLICT(key) DO UPDATE SET key = excluded.key "
                                      "RETURNING id"},
        {&m_statements->insertFine,
         "INSERT OR REPLACE INTO fine(market, time, usd, cny) VALUES(?1, ?2, ?3, ?4)"},
        {&m_statements->upsertCoarse, "INSERT OR REPLACE INTO coarse(market, slot, time, usd, cny) "
                                      "VALUES(?1, ?2, ?3, ?4, ?5)"},
        {&m_statements->pruneFine, "DELETE FROM fine WHERE time < ?1"},
        {&m_statements->pruneCoarse, "DELETE FROM coarse WHERE slot < ?1"},
    };
    for (const auto &[statement, text] : sql) {
        const int code =
            sqlite3_prepare_v3(m_db, text, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
        if (code != SQLITE_OK) {
            *error = lastError();
            return outcomeOf(code);
        }
    }
    m_marketIds.clear();
    sqlite3_stmt *markets = nullptr;
    int code = sqlite3_prepare_v2(m_db, "SELECT id, key FROM markets", -1, &markets, nullptr);
    while (code == SQLITE_OK && (code = sqlite3_step(markets)) == SQLITE_ROW) {
        m_marketIds.insert(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(markets, 1))),
            sqlite3_column_int64(markets, 0));
        code = SQLITE_OK;
    }
    sqlite3_finalize(markets);
    if (outcomeOf(code) != Outcome::Ok) {
        *error = lastError();
        return outcomeOf(code);
    }
    return Outcome::Ok;
}

void HistoryDatabase::close()
{
    m_statements.reset();
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_marketIds.clear();
}

QString HistoryDatabase::moveAside()
{
    const QString aside =
        m_path + QStringLiteral(".corrupt-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFile::exists(m_path) && !QFile::rename(m_path, aside)) {
        return {};
    }
    // Its journal goes with it: it belongs to that file, not to the next.
    for (const char *suffix : {"-wal", "-shm"}) {
        if (QFile::exists(m_path + QLatin1StringView(suffix)) &&
            !QFile::rename(m_path + QLatin1StringView(suffix), aside + QLatin1StringView(suffix))) {
            QFile::remove(m_path + QLatin1StringView(suffix));
        }
    }
    return aside;
}

void HistoryDatabase::load(qint64 fineSince, qint64 coarseSince, const Visit &visit)
{
    QHash<qint64, QString> keys;
    for (auto it = m_marketIds.cbegin(); it != m_marketIds.cend(); ++it) {
        keys.insert(it.value(), it.key());
    }
    const std::pair<const char *, bool> queries[] = {
        {"SELECT market, time, usd, cny FROM fine WHERE time >= ?1 ORDER BY market, time", false},
        {"SELECT market, time, usd, cny FROM coarse WHERE time >= ?1 ORDER BY market, slot", true},
    };
    for (const auto &[sql, coarse] : queries) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            continue;
        }
        sqlite3_bind_int64(statement, 1, coarse ? coarseSince : fineSince);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const QString key = keys.value(sqlite3_column_int64(statement, 0));
            if (!key.isEmpty()) {
                visit(key, coarse,
                      {sqlite3_column_int64(statement, 1), columnPrice(statement, 2),
                       columnPrice(statement, 3)});
            }
        }
        sqlite3_finalize(statement);
    }
}

qint64 HistoryDatabase::marketId(const QString &market, Outcome *outcome)
{
    if (const auto known = m_marketIds.constFind(market); known != m_marketIds.cend()) {
        return *known;
    }
    sqlite3_stmt *insert = m_statements->insertMarket;
    const QByteArray key = market.toUtf8();
    sqlite3_bind_text(insert, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    const int code = sqlite3_step(insert);
    const qint64 id = code == SQLITE_ROW ? sqlite3_column_int64(insert, 0) : -1;
    // The RETURNING row is read; stepping to the end finishes the statement.
    const int finished = code == SQLITE_ROW ? sqlite3_step(insert) : code;
    sqlite3_reset(insert);
    *outcome = id < 0 ? outcomeOf(code) : outcomeOf(finished);
    if (*outcome == Outcome::Ok && id < 0) {
        *outcome = Outcome::Failed;
    }
    if (*outcome == Outcome::Ok) {
        m_marketIds.insert(market, id);
    }
    return id;
}

bool HistoryDatabase::write(const QList<PriceCycle> &cycles, qint64 coarseStep, qint64 fineBefore,
                            qint64 coarseBefore, QString *error)
{
    if (!m_db || !m_statements) {
        QString ignored;
        if (openFile(&ignored) != Outcome::Ok) {
            close();
            *error = QStringLiteral("%1 cannot be opened").arg(m_path);
            return false;
        }
    }
    Statements &s = *m_statements;
    auto run = [this](sqlite3_stmt *statement) {
        const int code = sqlite3_step(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return outcomeOf(code);
    };
    Outcome outcome = run(s.begin);
    const QHash<QString, qint64> idsBefore = m_marketIds;
    // The old points go first, so that the new ones take their room.
    if (outcome == Outcome::Ok) {
        sqlite3_bind_int64(s.pruneFine, 1, fineBefore);
        outcome = run(s.pruneFine);
    }
    if (outcome == Outcome::Ok) {
        sqlite3_bind_int64(s.pruneCoarse, 1, coarseBefore / coarseStep);
        outcome = run(s.pruneCoarse);
    }
    for (const PriceCycle &cycle : cycles) {
        for (const PriceCycle::Price &price : cycle.prices) {
            if (outcome != Outcome::Ok) {
                break;
            }
            if (!price.known()) {
                continue;
            }
            const qint64 id = marketId(price.market, &outcome);
            if (outcome != Outcome::Ok) {
                break;
            }
            // Cycles of a long past (a made-up month) only add what is still kept.
            if (cycle.time >= fineBefore) {
                sqlite3_bind_int64(s.insertFine, 1, id);
                sqlite3_bind_int64(s.insertFine, 2, cycle.time);
                bindPrice(s.insertFine, 3, price.usd);
                bindPrice(s.insertFine, 4, price.cny);
                outcome = run(s.insertFine);
                if (outcome != Outcome::Ok) {
                    break;
                }
            }
            if (cycle.time / coarseStep < coarseBefore / coarseStep) {
                continue;
            }
            sqlite3_bind_int64(s.upsertCoarse, 1, id);
            sqlite3_bind_int64(s.upsertCoarse, 2, cycle.time / coarseStep);
            sqlite3_bind_int64(s.upsertCoarse, 3, cycle.time);
            bindPrice(s.upsertCoarse, 4, price.usd);
            bindPrice(s.upsertCoarse, 5, price.cny);
            outcome = run(s.upsertCoarse);
        }
    }
    if (outcome == Outcome::Ok) {
        outcome = run(s.commit);
    }
    if (outcome == Outcome::Ok) {
        return true;
    }
    *error = lastError();
    if (sqlite3_get_autocommit(m_db) == 0) {
        run(s.rollback);
    }
    m_marketIds = idsBefore; // the ids of the rolled-back rows are gone with them
    if (outcome == Outcome::Damaged) {
        close();
        const QString aside = moveAside();
        QString reopenError;
        if (aside.isEmpty() || openFile(&reopenError) != Outcome::Ok) {
            close();
            *error =
                QStringLiteral("%1 is damaged (%2) and could not be replaced").arg(m_path, *error);
        } else {
            *error = QStringLiteral("%1 was damaged (%2): moved aside to %3, a new one is used")
                         .arg(m_path, *error, aside);
        }
    }
    return false;
}
