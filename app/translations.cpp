#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
QTranslator *loaded(const QLocale &locale, const QString &name, const QString &folder)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, name, QStringLiteral("_"), folder))
        return translator;
    delete translator;
    return nullptr;
}
} // namespace

QList<QTranslator *> installTranslations(const QLocale &locale)
{
    QList<QTranslator *> installed;
    QTranslator *own = loaded(locale, QStringLiteral("kelvaro"), QStringLiteral(":/i18n"));
    // Qt's texts (standard buttons, file dialogs) only where the program itself speaks the
    // language: an English window with German buttons would be worse than either.
    if (!own)
        return installed;
    // The translator installed last is asked first: the program's own texts win.
    if (QTranslator *qt = loaded(locale, QStringLiteral("qtbase"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
        installed << qt;
    }
    QCoreApplication::installTranslator(own);
    installed << own;
    return installed;
}
