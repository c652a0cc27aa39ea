#pragma once

#include <QByteArray>
#include <QStringList>

// The window's size, place, docks and toolbars as the user left them.
struct WindowPlacement
{
    QByteArray geometry;
    QByteArray state;

    static WindowPlacement load();
    void save() const;
};

// The logs opened last, newest first, at most Kept of them.
namespace RecentLogs {
constexpr int Kept = 10;
QStringList list();
// Puts the file (made absolute) first.
void remember(const QString &fileName);
} // namespace RecentLogs
