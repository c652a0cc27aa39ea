#pragma once

#include <QList>

class QLocale;
class QTranslator;

// Installs the program's catalogue and Qt's own texts for the locale's languages, where they
// exist; the translators belong to the application object. GUI thread, before any window.
QList<QTranslator *> installTranslations(const QLocale &locale);
