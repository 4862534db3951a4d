/*
 * Loads Qt's own translation for the user's locale and installs it, or deletes the translator when
 * none is found.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void installQtTranslations(QCoreApplication &app) {
    // Owned by app, so an installed one lives as long as app does.
    auto *translator = new QTranslator(&app);
    // qtbase alone: Debian's "qt_<language>" also wants Qt Multimedia's.
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
