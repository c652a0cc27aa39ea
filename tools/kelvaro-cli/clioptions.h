#pragma once

#include <QString>
#include <QStringList>

// Exit statuses: a command used wrongly, and one that could not do its work.
constexpr int UsageError = 2;
constexpr int RunError = 1;

// Prints "kelvaro-cli: message" on standard error and returns code.
int fail(int code, const QString &message);

// Takes "NAME VALUE" out of args into value; an absent option leaves value as it was. False when
// NAME stands last, without its value.
bool takeOption(QStringList &args, const QString &name, QString &value);
