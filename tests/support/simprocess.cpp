/*
 * Launches the simulator and accepts it only once its first line is a path.
 */
#include "simprocess.h"

#include <QElapsedTimer>

QString simProgram()
{
    return QStringLiteral(KELVARO_BIN_DIR "/kelvaro-sim");
}

bool startSim(QProcess &sim, const QStringList &args, QString &farEnd)
{
    sim.start(simProgram(), args);
    if (!sim.waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // Output can arrive in pieces, so wait for a whole line.
    while (!sim.canReadLine() && clock.elapsed() < 5000)
        sim.waitForReadyRead(100);
    farEnd = QString::fromLocal8Bit(sim.readLine()).trimmed();
    return farEnd.startsWith('/');
}
