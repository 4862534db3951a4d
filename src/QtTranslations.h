#pragma once

// Qt's own texts (the standard buttons of message boxes, the text boxes'
// context menus) in the user's language, from Qt's translations where they are
// at hand: on Windows the translations folder beside the program (qt.conf), on
// Linux the system's Qt translations.

class QCoreApplication;

// Call once, after the application object exists.
void installQtTranslations(QCoreApplication &app);
