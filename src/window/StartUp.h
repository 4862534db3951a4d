#pragma once

// Start-up (Form_Load): the lists and options at their first values, then the
// probe of COM1, which opens it when it answers.

class PortHandlers;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
struct Module1;

struct StartUpWidgets {
    QComboBox *Combo1;
    QComboBox *Combo2;
    QComboBox *Combo3;
    QComboBox *Combo4;
    QComboBox *Combo5;
    QRadioButton *Option1;
    QRadioButton *Option3;
    QLineEdit *Text3;
    QCheckBox *Check1;
};

void runStartUp(const StartUpWidgets &widgets, Module1 &state, PortHandlers &port);
