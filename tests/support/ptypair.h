#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal standing in for the dongle: the test writes the dongle's bytes on the
// master side, the monitor opens slavePath(). Used from the test's thread only.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] QString slavePath() const;
    [[nodiscard]] int masterFd() const;

    // Writes all bytes (retrying short writes) and returns the count written, or -1.
    qint64 write(const QByteArray &bytes);
    // Waits up to timeoutMs for the first byte, then returns all that is there.
    QByteArray readAvailable(int timeoutMs);
    // The dongle goes away: the slave side then sees a hang-up.
    void closeMaster();

private:
    int m_master = -1;
    QString m_slavePath;
};
