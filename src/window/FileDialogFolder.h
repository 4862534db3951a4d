#pragma once

// Where the program's file dialogs open first: the Documents folder, or home.
// Not Qt's last visited folder, which other programs share: a folder of
// devices or /proc there would have the dialog read from them.

#include <QString>

QString fileDialogStartFolder();
