#include "window/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

using namespace Qt::StringLiterals;

bool installQtChineseTranslations(QCoreApplication *app) {
    auto *translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase_zh_CN holds all the texts that Qt shows here; the catalogue
    // qt_zh_CN would also want Qt Multimedia's, which the Windows zip lacks.
    if (!translator->load(u"qtbase_zh_CN"_s, folder)) {
        delete translator;
        std::fprintf(stderr,
                     "kelvora: Qt's Chinese translations are not in %s (package "
                     "qt6-translations-l10n)\n",
                     folder.toLocal8Bit().constData());
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
