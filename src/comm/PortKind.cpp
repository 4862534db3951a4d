/*
 * Keeps one constant row per usable kind of address and answers lookups by scanning the rows, so a
 * pointer handed out stays valid until the program exits. An address is parsed first and then
 * looked up by its kind.
 */
#include "comm/PortKind.h"

#include <QStringList>

#include <array>

using namespace Qt::StringLiterals;

namespace {

#ifdef Q_OS_WIN
// Windows names ports and files in many forms (\\.\COM1, COM3, C:\...), and
// nothing in the folder tells a port's return.
constexpr PortKind::Reconnect kDeviceReconnect = PortKind::Reconnect::Poll;
#else
constexpr PortKind::Reconnect kDeviceReconnect = PortKind::Reconnect::WatchFile;
#endif

// Built on the first call, so code that runs during static initialization elsewhere can already
// use it.
const std::array<PortKind, 3> &table() {
    static const std::array<PortKind, 3> kinds{{
        {ComAddress::Kind::Device, QString(), u"a device path"_s, true, true, kDeviceReconnect,
         true},
        {ComAddress::Kind::Rfc2217, u"rfc2217"_s, u"rfc2217://HOST:PORT"_s, true, true,
         PortKind::Reconnect::Backoff, true},
        {ComAddress::Kind::RawTcp, u"tcp"_s, u"tcp://HOST:PORT"_s, false, false,
         PortKind::Reconnect::Backoff, true},
    }};
    return kinds;
}

} // namespace

std::span<const PortKind> portKinds() {
    return table();
}

const PortKind *portKind(ComAddress::Kind kind) {
    for (const PortKind &k : table())
        if (k.kind == kind)
            return &k;
    return nullptr;
}

const PortKind *portKindOf(const QString &address) {
    return portKind(parseComAddress(address).kind);
}

QString addressForms() {
    QStringList forms;
    for (const PortKind &k : table())
        forms.append(k.form);
    // Taken off before the join, so that "or" stands before the last form and commas between the
    // others; takeLast needs at least one row.
    const QString last = forms.takeLast();
    return forms.join(u", "_s) + u" or "_s + last;
}
