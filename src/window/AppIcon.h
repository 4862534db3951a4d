#pragma once

#include <QIcon>

// The program's icon in both of its sizes, the same picture as the one the
// desktop entry names; for QApplication::setWindowIcon.
QIcon kelvoraIcon();
