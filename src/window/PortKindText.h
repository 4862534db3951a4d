#pragma once

// What the user is told of a kind of port whose line does not carry the
// settings or the control lines (comm/PortKind says which), and of an
// address behind a COM number, in the window's language.

#include <QString>

// Said after settings a line did not take as its own, whatever the address:
// the device tells.
QString settingsNotAppliedText();
// Said where a line carries no control lines.
QString linesNotCarriedText();
// What the port list shows for an address: the address itself, and what the
// user should know about it (raw TCP carries no line settings, an address
// that cannot be used). Empty for no address.
QString serialAddressText(const QString &address);
