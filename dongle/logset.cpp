/*
 * Gathers packet logs into an ordered list and opens them as one stream. collect() checks each
 * path, dates the logs that pass and sorts them, while the other ways to build a set keep the
 * files as given. open() returns a plain file for a single log and a ConcatenatedFiles for other
 * sets. That device lays the files end to end at offsets fixed when it opens, and readData() maps
 * the stream position back to a file through fileAt().
 */
#include "logset.h"

#include "logcheck.h"
#include "logline.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
// A log the monitor wrote dates itself in its first lines, ahead of anything but comments.
constexpr int DatingLinesLookedAt = 64;

// A log that passed the check, with the moment it is sorted by.
struct Candidate
{
    QString path;
    QDateTime order;
};

// When the log begins: its first packet line's date and time when a start line or date comment
// dates it, else when the file was last written.
QDateTime beginningOf(const QString &path)
{
    QFile file(path);
    const QDateTime written = QFileInfo(path).lastModified();
    if (!file.open(QIODevice::ReadOnly))
        return written;
    LogReader reader(&file);
    LogLine line;
    for (int i = 0; reader.next(line); ++i) {
        if (line.kind == LogLineKind::Packet)
            return reader.timeline().isDated() ? line.stamp() : written;
        // An undated log is given up at its first line that is not a comment, or at its 65th line
        // (i is 64) if all so far were comments. Once dated, the search goes on to the first
        // packet line, however far down it is.
        if (!reader.timeline().isDated()
            && (line.kind != LogLineKind::Comment || i >= DatingLinesLookedAt))
            return written;
    }
    return written;
}
} // namespace

LogSet::LogSet(const QString &file)
    : m_files {file}
    , m_source(file)
{
}

LogSet LogSet::ofFiles(const QStringList &files)
{
    LogSet set;
    set.m_files = files;
    if (files.size() == 1)
        set.m_source = files.first();
    return set;
}

LogSet LogSet::collect(const QStringList &paths)
{
    LogSet set;
    QList<Candidate> logs;
    const auto consider = [&](const QString &path) {
        const LogFileCheck check = checkLogFile(path);
        // The absolute path lets a file named once relatively and once in full match in the
        // duplicate test below.
        if (check.isLog())
            logs.append({QFileInfo(path).absoluteFilePath(), beginningOf(path)});
        else
            set.m_skipped.append({path, check.reason});
    };
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            consider(path);
            continue;
        }
        const qsizetype before = logs.size();
        // Pipes, devices and sockets too: they are named among what is passed over.
        const QFileInfoList entries
            = QDir(path).entryInfoList(QDir::Files | QDir::System | QDir::Readable, QDir::Name);
        for (const QFileInfo &entry : entries)
            consider(entry.filePath());
        // This entry comes on top of those consider() added for each file it turned down in the
        // folder.
        if (logs.size() == before)
            set.m_skipped.append({path, tr("%1 holds no packet log.").arg(info.fileName())});
    }
    std::stable_sort(logs.begin(), logs.end(), [](const Candidate &a, const Candidate &b) {
        // Logs that begin at the same moment go by path, so the result does not depend on the
        // order of the arguments.
        if (a.order != b.order)
            return a.order < b.order;
        return a.path < b.path;
    });
    for (const Candidate &log : logs) {
        // A file named directly and found again in its folder is played once.
        if (!set.m_files.contains(log.path))
            set.m_files.append(log.path);
    }
    if (paths.size() == 1)
        set.m_source = QFileInfo(paths.first()).absoluteFilePath();
    return set;
}

QString LogSet::displayName() const
{
    if (m_files.size() == 1)
        return QFileInfo(m_files.first()).fileName();
    const QFileInfo source(m_source);
    const QString name = source.isDir() ? source.fileName() : QFileInfo(firstFile()).fileName();
    // The name goes in after tr() has filled in the count, so a %n within a file name is left as
    // it is.
    return tr("%1 (%n logs)", nullptr, int(m_files.size())).arg(name);
}

QString LogSet::cacheKey() const
{
    QString key;
    for (const QString &file : m_files) {
        const QFileInfo info(file);
        // The key is built from file metadata alone; no log is opened for it.
        key += info.absoluteFilePath() + u'\t' + QString::number(info.size()) + u'\t'
            + QString::number(info.lastModified().toMSecsSinceEpoch()) + u'\n';
    }
    return key;
}

std::unique_ptr<QIODevice> LogSet::open(QString *error) const
{
    if (m_files.size() == 1) {
        auto file = std::make_unique<QFile>(m_files.first());
        if (file->open(QIODevice::ReadOnly))
            return file;
        if (error)
            *error = tr("%1 cannot be read: %2.")
                         .arg(QFileInfo(m_files.first()).fileName(), file->errorString());
        return nullptr;
    }
    // An empty set comes here too and opens as a stream of size 0.
    auto files = std::make_unique<ConcatenatedFiles>(m_files);
    if (files->open(QIODevice::ReadOnly))
        return files;
    if (error)
        *error = files->errorString();
    return nullptr;
}

// ConcatenatedFiles ---------------------------------------------------------------------------

ConcatenatedFiles::ConcatenatedFiles(const QStringList &files)
    : m_names(files)
{
}

ConcatenatedFiles::~ConcatenatedFiles() = default;

bool ConcatenatedFiles::open(OpenMode mode)
{
    // ReadWrite contains the WriteOnly bit, so it is refused as well.
    if ((mode & QIODevice::WriteOnly) || isOpen())
        return false;
    // The parts are collected locally and moved in once every file has opened; on a failure the
    // files opened so far close with this vector and the device stays closed.
    std::vector<Part> parts;
    qint64 start = 0;
    for (const QString &name : m_names) {
        Part part;
        part.file = std::make_unique<QFile>(name);
        if (!part.file->open(QIODevice::ReadOnly)) {
            setErrorString(LogSet::tr("%1 cannot be read: %2.")
                               .arg(QFileInfo(name).fileName(), part.file->errorString()));
            return false;
        }
        part.start = start;
        part.size = part.file->size();
        if (part.size > 0) {
            // Starting from a line end means that a failed read of the last byte adds nothing.
            char last = '\n';
            part.file->seek(part.size - 1);
            part.file->getChar(&last);
            part.addsLineEnd = last != '\n';
        }
        // A file of 10 bytes without a final line end takes up 11: the added one sits at offset 10
        // and the next file starts at 11.
        start += part.size + (part.addsLineEnd ? 1 : 0);
        parts.push_back(std::move(part));
    }
    m_parts = std::move(parts);
    m_size = start;
    // Unbuffered turns off QIODevice's own read buffer, as readData() works out its place from
    // pos().
    return QIODevice::open(mode | QIODevice::Unbuffered);
}

void ConcatenatedFiles::close()
{
    // The base class goes first, so whoever listens to aboutToClose() still finds the parts in
    // place.
    QIODevice::close();
    m_parts.clear();
    m_size = 0;
}

bool ConcatenatedFiles::seek(qint64 pos)
{
    if (pos < 0 || pos > m_size)
        return false;
    return QIODevice::seek(pos);
}

int ConcatenatedFiles::fileAt(qint64 offset) const
{
    // Finds the first part that starts after offset; the one before it holds the byte. An empty
    // file shares its start with the next one: with starts 0, 11 and 11, offset 11 gives index 2,
    // the later file, which has the bytes. An offset past the end gives the last file.
    const auto after
        = std::upper_bound(m_parts.cbegin(), m_parts.cend(), offset,
                           [](qint64 at, const Part &part) { return at < part.start; });
    return after == m_parts.cbegin() ? -1 : int(std::prev(after) - m_parts.cbegin());
}

qint64 ConcatenatedFiles::fileStart(int file) const
{
    return file >= 0 && file < int(m_parts.size()) ? m_parts[size_t(file)].start : -1;
}

qint64 ConcatenatedFiles::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    qint64 at = pos();
    while (done < maxSize && at < m_size) {
        const int index = fileAt(at);
        if (index < 0)
            break;
        Part &part = m_parts[size_t(index)];
        const qint64 within = at - part.start;
        qint64 got = 0;
        if (within < part.size) {
            if (part.file->pos() != within && !part.file->seek(within))
                return done > 0 ? done : -1;
            // Reading is capped at the size taken on opening, so lines added to a log since then
            // do not spill over the next file's offsets.
            got = part.file->read(data + done, std::min(maxSize - done, part.size - within));
            // Bytes already copied are returned first; -1 is reported only when this call has none
            // to give.
            if (got <= 0)
                return done > 0 ? done : -1;
        } else {
            // The added line end.
            data[done] = '\n';
            got = 1;
        }
        done += got;
        at += got;
    }
    return done;
}
