// Plays one log file through PlaybackHandler into a network model, as the window does, then
// reports on standard error how the run ended.
// Usage: kelvaro-playlog FILE

#include "dongle/packetdispatcher.h"
#include "dongle/playbackhandler.h"
#include "network/networkmodel.h"
#include "fixtures/tablefixture.h"

#include <QCoreApplication>

#include <cstdio>

// Stands in for the window: receives the playback's signals in the main thread.
class PlaybackOwner : public QObject
{
    Q_OBJECT
public:
    int reports = 0;
    int stops = 0;

    void dataReceived() { ++reports; }
    void stopPlayback()
    {
        ++stops;
        QCoreApplication::quit();
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvaro-playlog FILE\n");
        return 2;
    }
    NetworkModel model;
    PlaybackOwner owner;
    PacketDispatcher dispatcher(&model);
    PlaybackHandler playback(&dispatcher);
    QObject::connect(&dispatcher, &PacketDispatcher::dataReceived, &owner,
                     &PlaybackOwner::dataReceived);
    QObject::connect(&playback, &PlaybackHandler::playbackStopped, &owner,
                     &PlaybackOwner::stopPlayback);
    playback.setLogs(LogSet(QString::fromLocal8Bit(argv[1])));
    playback.start();
    app.exec();
    playback.wait(-1);
    const QString problem = TableFixture::tableProblem(model.table(), false);
    std::fprintf(stderr,
                 "kelvaro-playlog: %d reports, %d lines skipped, %d stops, %d records%s%s\n",
                 owner.reports, playback.skippedLines(), owner.stops, model.nodeCount(),
                 problem.isEmpty() ? "" : ", table: ", qPrintable(problem));
    return owner.stops == 1 && problem.isEmpty() ? 0 : 1;
}

#include "main.moc"
