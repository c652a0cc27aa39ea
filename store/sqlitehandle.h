#pragma once

#include <QByteArrayView>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// Owners of SQLite's connection and statement handles, so that each is closed or finalised once
// and each error reads as text. The thread that uses the connection.
class SqliteConnection
{
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Opens an existing file (create: a new one too); false with the reason in error().
    [[nodiscard]] bool open(const QString &path, bool create);
    // Closes without moving the write-ahead log into the file, which is then left as it was.
    void closeUntouched();
    void close();
    sqlite3 *handle() const { return m_db; }
    bool isOpen() const { return m_db != nullptr; }

    // Runs statements that return no rows; false with the reason in error().
    [[nodiscard]] bool exec(const char *sql);
    // Ends the transaction that is open, if any, undoing it.
    void rollback();
    // The first column of the first row of sql, or fallback.
    [[nodiscard]] qint64 value(const char *sql, qint64 fallback = -1);
    // SQLite's last message and its primary result code.
    QString error() const;
    int errorCode() const;

private:
    sqlite3 *m_db = nullptr;
    QString m_openError;
};

class SqliteStatement
{
public:
    SqliteStatement() = default;
    // Prepared for repeated use on db; a statement that did not compile is not valid().
    SqliteStatement(sqlite3 *db, const char *sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool isValid() const { return m_statement != nullptr; }

    // Parameters count from 1, as in SQLite.
    SqliteStatement &bind(int index, qint64 value);
    SqliteStatement &bindBlob(int index, QByteArrayView blob);
    SqliteStatement &bindText(int index, const QString &text);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Ready to run again, its parameters kept until bound anew.
    void reset();

    qint64 int64(int column) const;
    bool isNull(int column) const;
    // Valid until the next step or reset.
    QByteArrayView blob(int column) const;
    QString text(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
};
