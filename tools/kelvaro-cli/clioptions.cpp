/*
 * Reports errors under the program's name and takes NAME VALUE pairs out of an argument list, so
 * that what remains is for the caller to read.
 */
#include "clioptions.h"

#include <cstdio>

int fail(int code, const QString &message)
{
    std::fprintf(stderr, "kelvaro-cli: %s\n", qPrintable(message));
    return code;
}

bool takeOption(QStringList &args, const QString &name, QString &value)
{
    const qsizetype at = args.indexOf(name);
    if (at < 0)
        return true;
    if (at + 1 >= args.size())
        return false;
    value = args.at(at + 1);
    args.remove(at, 2);
    return true;
}
