// The reference: a bare Qt Widgets program, linked to Qt Widgets alone, that shows one
// 1024 x 768 window, empty or holding one label. Usage: bench_startup_bare empty|text SPAWNED_MS

#include "firstpaint.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    const QByteArray mode(argv[1]);
    FirstPaint firstPaint(QByteArray(argv[2]).toDouble());
    QApplication app(argc, argv);
    app.installEventFilter(&firstPaint);
    QWidget bare;
    if (mode == "text")
        (new QLabel(QStringLiteral("Kelvaro"), &bare))->move(10, 10);
    bare.resize(1024, 768);
    bare.show();
    return QApplication::exec();
}
