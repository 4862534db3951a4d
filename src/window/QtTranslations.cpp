#include "window/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

using namespace Qt::StringLiterals;

bool installQtChineseTranslations(QCoreApplication *app) {
    auto *translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qt_zh_CN is a catalogue that brings qtbase_zh_CN and the others with it.
    if (!translator->load(u"qt_zh_CN"_s, folder)) {
        delete translator;
        std::fprintf(stderr,
                     "kelvora: Qt's Chinese translations are not in %s (package "
                     "qt6-translations-l10n)\n",
                     folder.toLocal8Bit().constData());
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
