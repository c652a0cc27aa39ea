#include "wholefile.h"

#include <QSaveFile>

QString writeFileWhole(const QString &path, const QByteArray &contents)
{
    // Unbuffered, and what a write leaves over written again: a write that stops short (a full
    // disk, a limit on file sizes) says nothing of why, the next one fails with the system's
    // reason and marks the file not to be committed. Buffered, the short write would come only
    // at commit, whose flush failing does not stop the short file taking the old one's place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    for (qsizetype done = 0; done < contents.size();) {
        const qint64 written = file.write(contents.constData() + done, contents.size() - done);
        if (written <= 0)
            return file.errorString(); // the file beside it goes with the QSaveFile
        done += written;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}
