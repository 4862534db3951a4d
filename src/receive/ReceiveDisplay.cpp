/*
 * Derives the display mode from the button's state on each call and keeps the hex layout beside
 * it.
 */
#include "receive/ReceiveDisplay.h"

#include <QRadioButton>

ReceiveDisplay::ReceiveDisplay(const QRadioButton *hexButton)
    : m_hexButton(hexButton) {}

DisplayMode ReceiveDisplay::mode() const {
    return m_hexButton->isChecked() ? DisplayMode::Hex : DisplayMode::Text;
}

void ReceiveDisplay::setHexLayout(HexLayout layout, int dumpWidth) {
    m_hexLayout = layout;
    // Widths other than 8 and 32 become 16, so 24 gives 16.
    m_dumpWidth = dumpWidth == 8 || dumpWidth == 32 ? dumpWidth : 16;
}

int ReceiveDisplay::shownDumpWidth() const {
    return mode() == DisplayMode::Hex && m_hexLayout == HexLayout::Dump ? m_dumpWidth : 0;
}
