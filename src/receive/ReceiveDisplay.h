#pragma once

// Which display mode the receive area is in: the one place that knows which
// option button stands for which mode. It reads the buttons afresh each time
// it is asked, so a change takes effect at the next receive event.

#include "core/DisplayMode.h"

class QRadioButton;

class ReceiveDisplay {
public:
    // hexButton: Option1 ("十六进制显示"); any other choice is the text display.
    explicit ReceiveDisplay(const QRadioButton *hexButton);

    DisplayMode mode() const;

private:
    const QRadioButton *m_hexButton;
};
