#pragma once

#include <QIconEnginePlugin>
#include <QPixmap>
#include <QString>

// The picture in a PNG file, read as PNG outright: an image reader left to find the format itself
// first loads every image format plugin installed, which would cost the window's first frame
// more than its pictures do.
QPixmap readPng(const QString &fileName);

// Gives every icon named by PNG files, Qt's own included (the toolbars' extension buttons, the
// message boxes' symbols), an engine that reads them with readPng() when they are first drawn,
// not when they are named. Linked into the program as a static plugin. GUI thread.
class PngIconPlugin : public QIconEnginePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QIconEngineFactoryInterface_iid FILE "pngiconengine.json")

public:
    QIconEngine *create(const QString &fileName = QString()) override;
};
