#include "receive/ReceiveDisplay.h"

#include <QRadioButton>

ReceiveDisplay::ReceiveDisplay(const QRadioButton *hexButton)
    : m_hexButton(hexButton) {}

DisplayMode ReceiveDisplay::mode() const {
    return m_hexButton->isChecked() ? DisplayMode::Hex : DisplayMode::Text;
}
