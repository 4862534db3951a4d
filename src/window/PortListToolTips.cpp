/*
 * Rewrites each combo entry's tooltip from the device list, matched by index.
 */
#include "window/PortListToolTips.h"

#include "comm/ComPortMap.h"
#include "window/PortKindText.h"

#include <QComboBox>
#include <QCoreApplication>

void refreshPortToolTips(QComboBox *Combo1) {
    const QStringList devices = comPortDevices();
    for (int i = 0; i < Combo1->count(); ++i) {
        // value(i) gives an empty string past the list's end, so with 3 devices the entry at index
        // 3 reads as having none.
        const QString described = serialAddressText(devices.value(i));
        Combo1->setItemData(i,
                            described.isEmpty()
                                ? QCoreApplication::translate("PortListToolTips", "无设备")
                                : described,
                            Qt::ToolTipRole);
    }
}
