/*
 * Turns what portKinds() and portKindOf() report into notes in the window's language. The two
 * no-argument functions return the note of the first kind that lacks the capability, while
 * serialAddressText appends the note of the address's own kind. Both routes share the helpers
 * below, so the wording stays the same.
 */
#include "window/PortKindText.h"

#include "comm/PortKind.h"

#include <QCoreApplication>

namespace {
// The catalogues' contexts are where these texts were first written.
QString settingsNote(const PortKind &kind) {
    if (kind.carriesSettings)
        return {};
    switch (kind.kind) {
    case ComAddress::Kind::RawTcp:
        return QCoreApplication::translate("PortKind", "（原始 TCP：串口参数不生效）");
    case ComAddress::Kind::Device:
    case ComAddress::Kind::Rfc2217:
    case ComAddress::Kind::Invalid:
        break;
    }
    return {};
}

QString linesNote(const PortKind &kind) {
    if (kind.carriesLines)
        return {};
    switch (kind.kind) {
    case ComAddress::Kind::RawTcp:
        return QCoreApplication::translate(
            "PortKind", "原始 TCP 端口（tcp://）不传送控制线和中断；要控制它们请用 rfc2217://");
    case ComAddress::Kind::Device:
    case ComAddress::Kind::Rfc2217:
    case ComAddress::Kind::Invalid:
        break;
    }
    return {};
}
} // namespace

QString settingsNotAppliedText() {
    // The first match decides: later kinds are not looked at, even if that note is empty.
    for (const PortKind &kind : portKinds())
        if (!kind.carriesSettings)
            return settingsNote(kind);
    return {};
}

QString linesNotCarriedText() {
    for (const PortKind &kind : portKinds())
        if (!kind.carriesLines)
            return linesNote(kind);
    return {};
}

QString serialAddressText(const QString &address) {
    if (address.isEmpty())
        return {};
    // A null kind means the address was not recognised, so it gets the invalid mark instead.
    if (const PortKind *kind = portKindOf(address))
        return address + settingsNote(*kind);
    return address + QCoreApplication::translate("SerialDeviceFactory", "（地址无效）");
}
