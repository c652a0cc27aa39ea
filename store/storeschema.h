#pragma once

#include <QString>

class SqliteConnection;

// What a store is made for: the network's identity and the stack profile its reports are read
// under. A plain value; any thread.
struct StoreInfo
{
    QString identity;
    int profileCode = 0;
};

// The store's file format: SQLite with the program's application id in its header, the schema
// version as its user version and in its meta table, and the steps that take a store from one
// version to the next. Version 1 holds the meta table and the readings; version 2 adds the
// network's events. Any thread, one connection per thread.
namespace StoreSchema {

// "KLVR"
constexpr quint32 ApplicationId = 0x4B4C5652;
constexpr int Version = 2;

// What a file is, read from its first 100 bytes without handing it to SQLite, so that a file
// that is not ours is never written, not even by a journal's recovery.
struct FileCheck
{
    enum class Kind { Missing, Ours, NotSqlite, Foreign, Newer, Unreadable };
    Kind kind = Kind::Unreadable;
    // The version its header gives (a newer program may have moved on in its write-ahead log).
    int version = 0;
    QString reason;
};
[[nodiscard]] FileCheck checkFile(const QString &path);
// Why a store of version cannot be read here.
[[nodiscard]] QString newerReason(const QString &path, int version);

// Makes a store of version at path, complete before it appears there: built beside it under
// another name and linked into place, so that a store file is never half made. A store that
// another process made first is left as it is. False with the reason in error.
[[nodiscard]] bool createFile(const QString &path, const StoreInfo &info, int version,
                              QString *error);

// Takes the open store from its version up to Version in one transaction.
[[nodiscard]] bool upgrade(SqliteConnection &db, QString *error);

} // namespace StoreSchema
