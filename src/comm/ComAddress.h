#pragma once

// What a COM entry names: a device file of this machine, or a port on a
// serial server, "rfc2217://HOST:PORT" (telnet with the RFC 2217 option) or
// "tcp://HOST:PORT" (raw TCP, no line settings). IPv6 literals go in
// brackets. Anything else is invalid, with the reason.

#include <QString>
#include <QtGlobal>

struct ComAddress {
    enum class Kind { Device, Rfc2217, RawTcp, Invalid };

    Kind kind = Kind::Invalid;
    QString text;     // as given
    QString host;     // Rfc2217, RawTcp: a name or a numeric address, no brackets
    quint16 port = 0; // Rfc2217, RawTcp
    QString problem;  // Invalid: why

    bool isNetwork() const { return kind == Kind::Rfc2217 || kind == Kind::RawTcp; }
};

ComAddress parseComAddress(const QString &text);
