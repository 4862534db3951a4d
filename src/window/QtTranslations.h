#pragma once

class QCoreApplication;

// Qt's own texts (the standard context menu, the file and progress dialogs)
// in Simplified Chinese, whatever the system locale, since every text of the
// window is. False, with a line on stderr, when Qt's translations are not
// installed.
bool installQtChineseTranslations(QCoreApplication *app);
