#include "pngiconengine.h"

#include <QIconEngine>
#include <QIconEnginePlugin>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

QPixmap readPng(const QString &fileName)
{
    QImageReader reader(fileName, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

namespace {

// An icon named by PNG files, which reads them when it is first drawn or measured, then answers
// as Qt's own pixmap icon would. GUI thread.
class PngIconEngine : public QIconEngine
{
public:
    void addFile(const QString &fileName, const QSize &, QIcon::Mode mode,
                 QIcon::State state) override
    {
        m_files.append({fileName, mode, state});
        if (m_read)
            addPicture(m_files.constLast());
    }

    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addPixmap(pixmap, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }

    // The size comes already multiplied by the pixel ratio.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return icon().pixmap(size / scale, scale, mode, state);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }

    bool isNull() override { return m_read ? m_icon.isNull() : m_files.isEmpty(); }
    QString key() const override { return QStringLiteral("PngIconEngine"); }
    QIconEngine *clone() const override { return new PngIconEngine(*this); }

private:
    struct File
    {
        QString name;
        QIcon::Mode mode;
        QIcon::State state;
    };

    QIcon &icon()
    {
        if (!m_read) {
            m_read = true;
            for (const File &file : std::as_const(m_files))
                addPicture(file);
        }
        return m_icon;
    }

    // A file that cannot be read adds nothing, as with Qt's own engine once it draws.
    void addPicture(const File &file)
    {
        const QPixmap picture = readPng(file.name);
        if (!picture.isNull())
            m_icon.addPixmap(picture, file.mode, file.state);
    }

    QList<File> m_files;
    QIcon m_icon;
    bool m_read = false;
};

} // namespace

QIconEngine *PngIconPlugin::create(const QString &)
{
    // Qt adds the file, with the size it was drawn for, to an engine that holds none yet.
    return new PngIconEngine;
}
