#pragma once

#include <QString>

#include <optional>

class QCoreApplication;

// The languages of the window's texts. The sources hold the Chinese ones, so
// Chinese needs no catalogue of ours; English is a translation.
enum class UiLanguage { Chinese, English };

// "zh_CN" or "en", as Kelvora.conf and --language write them.
std::optional<UiLanguage> uiLanguageFromName(const QString &name);
// The language [ui] language names in Kelvora.conf (Chinese unless told).
UiLanguage configuredUiLanguage();

// The program's texts and Qt's own (the standard context menu, the file and
// progress dialogs) in language, whatever the system locale, in place of the
// ones installed before. False, with a line on stderr, when a catalogue is
// missing.
bool installTranslations(QCoreApplication *app, UiLanguage language);

// Qt's own texts in Simplified Chinese, beside whatever else is installed.
// False, with a line on stderr, when Qt's translations are not installed.
bool installQtChineseTranslations(QCoreApplication *app);
