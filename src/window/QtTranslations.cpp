/*
 * Chooses the UI language and swaps the application's translators to match. installTranslations
 * takes out what its previous call put in, loads the one catalogue the language needs, and records
 * it in the list behind installed(). The loaders return null after reporting a failure on stderr,
 * which becomes a false result. installQtChineseTranslations bypasses that list, so a later
 * language change leaves its translator in place.
 */
#include "window/QtTranslations.h"

#include "comm/ConfigKeys.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
// The translators installTranslations put in, taken out at the next call.
QList<QPointer<QTranslator>> &installed() {
    // The translators are children of the application and can be destroyed with it; QPointer then
    // reads null instead of dangling.
    static QList<QPointer<QTranslator>> translators;
    return translators;
}

QTranslator *loadQtChinese(QCoreApplication *app) {
    auto *translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase_zh_CN holds all the texts that Qt shows here; the catalogue
    // qt_zh_CN would also want Qt Multimedia's, which the Windows zip lacks.
    if (!translator->load(u"qtbase_zh_CN"_s, folder)) {
        // Deleted at once, since as a child of app the empty translator would otherwise live as
        // long as app does.
        delete translator;
        std::fprintf(stderr,
                     "kelvora: Qt's Chinese translations are not in %s (package "
                     "qt6-translations-l10n)\n",
                     folder.toLocal8Bit().constData());
        return nullptr;
    }
    return translator;
}

// The program's catalogue, built into it by lrelease (translations/*.ts).
QTranslator *loadOwn(QCoreApplication *app, const QString &locale) {
    auto *translator = new QTranslator(app);
    if (!translator->load(u":/translations/kelvora_"_s + locale)) {
        delete translator;
        std::fprintf(stderr, "kelvora: the program's %s texts are missing from it\n",
                     locale.toLocal8Bit().constData());
        return nullptr;
    }
    return translator;
}
} // namespace

// The match is exact and case-sensitive: "EN" or "zh" gives nullopt, which configuredUiLanguage
// turns into Chinese.
std::optional<UiLanguage> uiLanguageFromName(const QString &name) {
    if (name == u"zh_CN"_s)
        return UiLanguage::Chinese;
    if (name == u"en"_s)
        return UiLanguage::English;
    return std::nullopt;
}

UiLanguage configuredUiLanguage() {
    return uiLanguageFromName(configValue(ConfigKeys::uiLanguage)).value_or(UiLanguage::Chinese);
}

bool installTranslations(QCoreApplication *app, UiLanguage language) {
    // The old translators go before the new one is loaded, so after a failed load the texts fall
    // back to those in the sources.
    for (const QPointer<QTranslator> &translator : std::as_const(installed())) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    installed().clear();
    QList<QTranslator *> wanted;
    if (language == UiLanguage::Chinese) {
        wanted = {loadQtChinese(app)};
    } else {
        // Qt's own texts are English already.
        wanted = {loadOwn(app, u"en"_s)};
    }
    bool complete = true;
    for (QTranslator *translator : std::as_const(wanted)) {
        // A failed load is skipped here because installTranslator needs a real translator; the
        // caller learns of it from the result.
        if (!translator) {
            complete = false;
            continue;
        }
        QCoreApplication::installTranslator(translator);
        installed().append(translator);
    }
    return complete;
}

bool installQtChineseTranslations(QCoreApplication *app) {
    QTranslator *translator = loadQtChinese(app);
    return translator && QCoreApplication::installTranslator(translator);
}
