/*
 * Gives one SQLite connection and its prepared statements a single owner each. The connection is
 * opened first, statements are compiled against its handle, and a run binds parameters, steps,
 * reads columns and resets before the next run. Failures come back as return values; error() and
 * errorCode() tell of the connection's latest call, so read them before making another one.
 */
#include "sqlitehandle.h"

#include <QFile>

#include <sqlite3.h>

#include <utility>

SqliteConnection::~SqliteConnection()
{
    close();
}

bool SqliteConnection::open(const QString &path, bool create)
{
    close();
    // NOMUTEX drops SQLite's own lock on the connection, so two threads must not use it or its
    // statements at once. EXRESCODE asks for extended codes, which errorCode() cuts back to
    // primary ones.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0)
        | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int code = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    if (code == SQLITE_OK)
        return true;
    // A failed open usually still yields a handle. Its message has to be copied before the handle
    // is closed; with no handle, only the code can be put into words.
    m_openError
        = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
    sqlite3_close(m_db);
    m_db = nullptr;
    return false;
}

void SqliteConnection::closeUntouched()
{
    if (m_db)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    close();
}

void SqliteConnection::close()
{
    // Every statement is finalised by its owner first; close_v2 still frees the connection
    // once the last one goes.
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool SqliteConnection::exec(const char *sql)
{
    return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SqliteConnection::rollback()
{
    // SQLite may have ended the transaction itself (a full disk, an I/O error).
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

qint64 SqliteConnection::value(const char *sql, qint64 fallback)
{
    // A failed prepare, an error and an empty result all give fallback, but a NULL column reads as
    // 0.
    SqliteStatement statement(m_db, sql);
    return statement.isValid() && statement.step() == SQLITE_ROW ? statement.int64(0) : fallback;
}

QString SqliteConnection::error() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : m_openError;
}

int SqliteConnection::errorCode() const
{
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
    // 0xFF gives 10, SQLITE_IOERR.
    return m_db ? sqlite3_errcode(m_db) & 0xFF : SQLITE_CANTOPEN;
}

SqliteStatement::SqliteStatement(sqlite3 *db, const char *sql)
{
    if (db)
        sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr);
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
{
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    // The statement held before passes to other and is finalised when other is destroyed.
    std::swap(m_statement, other.m_statement);
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

SqliteStatement &SqliteStatement::bindBlob(int index, QByteArrayView blob)
{
    sqlite3_bind_blob64(m_statement, index, blob.data(), sqlite3_uint64(blob.size()),
                        SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement &SqliteStatement::bindText(int index, const QString &text)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, since utf8 is gone when this returns.
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                        SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

int SqliteStatement::step()
{
    return m_statement ? sqlite3_step(m_statement) : SQLITE_MISUSE;
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
}

qint64 SqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QByteArrayView SqliteStatement::blob(int column) const
{
    const void *data = sqlite3_column_blob(m_statement, column);
    return QByteArrayView(static_cast<const char *>(data),
                          sqlite3_column_bytes(m_statement, column));
}

QString SqliteStatement::text(int column) const
{
    // The text is fetched before its length, because the fetch may convert the value to UTF-8 and
    // change its byte count.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}
