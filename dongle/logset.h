#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QFile;

// Packet logs played as one: the files named and the logs in the folders named, in the order
// of their logged dates, read as one stream. A monitor left running writes a log a day; a month
// of them is one timeline. A plain value; any thread.
class LogSet
{
    Q_DECLARE_TR_FUNCTIONS(LogSet)

public:
    struct Skipped
    {
        QString path;
        QString reason;
    };

    LogSet() = default;
    // One log, as it is: nothing is looked at.
    explicit LogSet(const QString &file);
    // Logs in the order given, as they are.
    [[nodiscard]] static LogSet ofFiles(const QStringList &files);

    // Takes files and folders (a folder's files, not its subfolders). A file that is not a
    // packet log is skipped with its reason; a folder with no log is named in skipped() too.
    // The logs go in the order of the first date and time they log (a log that logs none by the
    // time it was last written), then by name.
    [[nodiscard]] static LogSet collect(const QStringList &paths);

    bool isEmpty() const { return m_files.isEmpty(); }
    int size() const { return int(m_files.size()); }
    const QStringList &files() const { return m_files; }
    const QList<Skipped> &skipped() const { return m_skipped; }
    // What the user opened: the one file, or the folder when all came from one.
    QString source() const { return m_source; }
    // A short name for the set: the file's name, or the folder's or the first file's with the
    // number of logs.
    QString displayName() const;
    // The first of the files: where a set's network identity is read from.
    QString firstFile() const { return m_files.value(0); }

    // The files' paths, sizes and modification times: it changes when any of them does.
    QString cacheKey() const;

    // The logs one after another as one read-only stream; a log that does not end with a line
    // end gets one, so its last line stays its own. Null, with the reason, when a file cannot
    // be opened.
    [[nodiscard]] std::unique_ptr<QIODevice> open(QString *error = nullptr) const;

    friend bool operator==(const LogSet &a, const LogSet &b) { return a.m_files == b.m_files; }
    friend bool operator!=(const LogSet &a, const LogSet &b) { return !(a == b); }

private:
    QStringList m_files;
    QList<Skipped> m_skipped;
    QString m_source;
};

// Several files read one after another, as one device: offsets run on from one file into the
// next. The files' sizes are taken when it opens, so a log still being written reads as it
// stood then. Read-only.
class ConcatenatedFiles : public QIODevice
{
public:
    explicit ConcatenatedFiles(const QStringList &files);
    ~ConcatenatedFiles() override;

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override;
    // The file that holds the byte at offset, and where that file starts in the stream.
    int fileAt(qint64 offset) const;
    qint64 fileStart(int file) const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    struct Part
    {
        std::unique_ptr<QFile> file;
        qint64 start = 0;
        qint64 size = 0;
        // A line end added after a file that does not end with one.
        bool addsLineEnd = false;
    };

    QStringList m_names;
    std::vector<Part> m_parts;
    qint64 m_size = 0;
};
