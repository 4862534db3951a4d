#pragma once

// The window's faces: a CJK face in front of the system's for every control,
// and 宋体 (with Song-style stand-ins where it is missing) for the port labels.

class QLabel;
class QWidget;

#include <initializer_list>

// Before the form is set up: the face its controls inherit.
void applyWindowFont(QWidget *window);
// After: 宋体 10.5 pt for songLabels; those and sizedLabels take the size of
// their caption, in their place.
void applyLabelFonts(std::initializer_list<QLabel *> songLabels,
                     std::initializer_list<QLabel *> sizedLabels);
