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

    // The hex display's layout, and bytes a dump row (8, 16, 32).
    HexLayout hexLayout() const { return m_hexLayout; }
    int dumpWidth() const { return m_dumpWidth; }
    void setHexLayout(HexLayout layout, int dumpWidth);
    // Bytes a row of the receive area as it is shown now: 0 unless the hex
    // display is in the dump layout.
    int shownDumpWidth() const;

private:
    const QRadioButton *m_hexButton;
    HexLayout m_hexLayout = HexLayout::Pairs;
    int m_dumpWidth = 16;
};
