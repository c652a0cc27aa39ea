/*
 * Tells from a file's raw header whether it is a store this program can read, makes new stores,
 * and brings older ones up to date. Creating and upgrading run the same numbered steps, so a store
 * made at version 2 and one taken there from version 1 get their tables from the same statements.
 * The version is kept twice, as SQLite's user_version, which the header check and the upgrade
 * read, and in the meta table. Each failure comes with a text for the user.
 */
#include "storeschema.h"

#include "sqlitehandle.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
// The explicit length takes in the terminating zero, which is the sixteenth byte of the magic.
constexpr QByteArrayView SqliteMagic("SQLite format 3\0", 16);
constexpr int HeaderSize = 100;
constexpr int UserVersionAt = 60;
constexpr int ApplicationIdAt = 68;

// SQLite keeps its header numbers most significant byte first on every platform: 4B 4C 56 52 gives
// 0x4B4C5652. The caller makes sure that four bytes are there from at on.
quint32 bigEndian(const QByteArray &header, int at)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(header.constData() + at);
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

// Each step takes the store from the version before it to its own.
bool applyStep(SqliteConnection &db, int version)
{
    switch (version) {
    case 1:
        return db.exec("CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
                       "CREATE TABLE readings (block INTEGER PRIMARY KEY, data BLOB NOT NULL);");
    case 2:
        // Events are few beside readings; their natural key keeps a written event once.
        return db.exec("CREATE TABLE events (id INTEGER PRIMARY KEY, time INTEGER NOT NULL,"
                       " kind INTEGER NOT NULL, address INTEGER NOT NULL, detail TEXT NOT NULL,"
                       " text TEXT NOT NULL, UNIQUE (time, kind, address, detail, text));");
    // A version without a case fails the whole run, so raising Version needs a step here too.
    default:
        return false;
    }
}

bool setMeta(SqliteConnection &db, const char *key, const QString &value)
{
    SqliteStatement statement(db.handle(),
                              "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)");
    statement.bindText(1, QString::fromLatin1(key)).bindText(2, value);
    return statement.step() == SQLITE_DONE;
}

// The user version lies in the database itself, so inside a transaction it is committed or rolled
// back together with the tables it describes.
bool setVersion(SqliteConnection &db, int version)
{
    return db.exec(QByteArray("PRAGMA user_version = " + QByteArray::number(version)).constData())
        && setMeta(db, "schema_version", QString::number(version));
}

// Runs the steps after from, up to and including to: 0 to 2 runs 1 and 2, 1 to 2 runs only 2. The
// transaction is the caller's, who must roll back or discard the file on failure.
bool steps(SqliteConnection &db, int from, int to)
{
    for (int version = from + 1; version <= to; ++version) {
        if (!applyStep(db, version))
            return false;
    }
    return setVersion(db, to);
}
} // namespace

namespace StoreSchema {

QString newerReason(const QString &path, int version)
{
    // Paths carry percent signs (an identity's encoded name): the fields go in in one pass.
    return QStringLiteral("%1 was written by a newer ZigBee Kelvaro (store version %2; this one "
                          "reads up to %3)")
        .arg(path, QString::number(version), QString::number(Version));
}

FileCheck checkFile(const QString &path)
{
    FileCheck check;
    QFile file(path);
    if (!file.exists()) {
        check.kind = FileCheck::Kind::Missing;
        check.reason = QStringLiteral("no store at %1").arg(path);
        return check;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        check.reason = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return check;
    }
    const QByteArray header = file.read(HeaderSize);
    // An empty or cut off file ends here as well, so the fields read below are within the header.
    if (header.size() < HeaderSize || !header.startsWith(SqliteMagic)) {
        check.kind = FileCheck::Kind::NotSqlite;
        check.reason
            = QStringLiteral("%1 is no reading store: it is not an SQLite database").arg(path);
        return check;
    }
    // Tested before the version, since another program's user version says nothing about this
    // schema.
    const quint32 applicationId = bigEndian(header, ApplicationIdAt);
    if (applicationId != ApplicationId) {
        check.kind = FileCheck::Kind::Foreign;
        check.reason
            = QStringLiteral("%1 is no reading store: it is an SQLite database of "
                             "another program (application id 0x%2)")
                  .arg(path, QStringLiteral("%1").arg(applicationId, 8, 16, QLatin1Char('0')));
        return check;
    }
    check.version = int(bigEndian(header, UserVersionAt));
    check.kind = check.version > Version ? FileCheck::Kind::Newer : FileCheck::Kind::Ours;
    if (check.kind == FileCheck::Kind::Newer)
        check.reason = newerReason(path, check.version);
    return check;
}

bool createFile(const QString &path, const StoreInfo &info, int version, QString *error)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        *error = QStringLiteral("cannot make the folder %1").arg(target.absolutePath());
        return false;
    }
    // The process id keeps two processes that make the same store from writing into one file.
    const QString building = path + QStringLiteral(".new-") + QString::number(::getpid());
    QFile::remove(building);
    {
        // The journal mode cannot change inside a transaction, so WAL is set after the commit. The
        // scope closes the connection before the link, as SQLite finds a log by the database's
        // name.
        SqliteConnection db;
        // Built with a rollback journal, so that the header holds everything when it is linked.
        const bool built = db.open(building, true)
            && db.exec(QByteArray("PRAGMA application_id = " + QByteArray::number(ApplicationId))
                           .constData())
            && db.exec("BEGIN") && steps(db, 0, version)
            && setMeta(db, "application", QStringLiteral("ZigBee Kelvaro reading store"))
            && setMeta(db, "identity", info.identity)
            && setMeta(db, "profile", QString::number(info.profileCode))
            && setMeta(db, "created", QDateTime::currentDateTime().toString(Qt::ISODate))
            && db.exec("COMMIT") && db.exec("PRAGMA journal_mode = WAL");
        if (!built) {
            *error = QStringLiteral("cannot make %1: %2").arg(path, db.error());
            db.close();
            QFile::remove(building);
            return false;
        }
    }
    const QByteArray from = QFile::encodeName(building);
    const QByteArray to = QFile::encodeName(path);
    // A link fails where the name is taken: a store another process made meanwhile stays.
    int linked = ::link(from.constData(), to.constData());
    // Any other failure, such as a file system without hard links, falls back to a rename.
    if (linked != 0 && errno != EEXIST)
        linked = ::rename(from.constData(), to.constData());
    // Kept before the remove below, which may overwrite errno. After a link the remove only drops
    // the second name.
    const int cause = errno;
    QFile::remove(building);
    if (linked != 0 && cause != EEXIST) {
        *error = QStringLiteral("cannot make %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(cause)));
        return false;
    }
    return true;
}

bool upgrade(SqliteConnection &db, QString *error)
{
    if (db.value("PRAGMA user_version") >= Version)
        return true;
    // Read again under the write lock: another process may have taken the same steps.
    if (db.exec("BEGIN IMMEDIATE")) {
        // Two processes may both have seen version 1. The later one reads 2 here, skips the steps
        // and commits nothing.
        const qint64 from = db.value("PRAGMA user_version");
        if ((from >= Version || steps(db, int(from), Version)) && db.exec("COMMIT"))
            return true;
    }
    *error = db.error();
    // Undoes the steps already taken, so the store stays at its old version.
    db.rollback();
    return false;
}

} // namespace StoreSchema
