#pragma once

class QComboBox;

// Each entry of the port list tells the device or address it stands for now.
void refreshPortToolTips(QComboBox *Combo1);
