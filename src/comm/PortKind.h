#pragma once

// The kinds of port a COM number can stand for, in one table: how an address
// of each kind is written, what its line carries, how a lost one is waited
// for. Layers above comm/ ask this table (through the address) and never
// name a scheme themselves.

#include "comm/ComAddress.h"

#include <QString>

#include <span>

struct PortKind {
    // How the return of a lost port is noticed (PortReconnect).
    enum class Reconnect {
        WatchFile, // a device file: its folder is watched, tried when it is there
        Backoff,   // a serial server: tries after 1 s, 2 s, 4 s, ...
        Poll,      // nothing to watch (Windows' COM ports): a try every half second
    };

    ComAddress::Kind kind;
    QString scheme;       // "rfc2217", "tcp"; empty for a path
    QString form;         // how it is written, for help texts
    bool carriesSettings; // baud, parity, data and stop bits reach the line
    bool carriesLines;    // DTR, RTS, break and modem status
    Reconnect reconnect;
    bool available; // built into this program on this platform
};

// Every kind, in the order help texts list them.
std::span<const PortKind> portKinds();
// The entry of a kind; null for ComAddress::Kind::Invalid.
const PortKind *portKind(ComAddress::Kind kind);
// The entry of an address's kind; null for an invalid address.
const PortKind *portKindOf(const QString &address);
// "a device path, rfc2217://HOST:PORT or tcp://HOST:PORT".
QString addressForms();
