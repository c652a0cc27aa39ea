#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The virtual dongle as a child process of a test. Test thread.

// The built kelvaro-sim.
QString simProgram();

// Starts kelvaro-sim with args and reads the far end's path from its first line; false when it
// does not come up within 5 s.
bool startSim(QProcess &sim, const QStringList &args, QString &farEnd);
