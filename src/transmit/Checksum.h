#pragma once

// The checksums a hex send may carry, computed over the parsed bytes and
// appended in the byte order each is sent in on the line. GUI-free.

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>

#include <optional>
#include <span>

enum class ChecksumKind {
    None,
    Sum8,
    Xor8,
    Crc8,
    Crc16Modbus,
    Crc16CcittFalse,
    Crc16Xmodem,
    Crc32,
};

// Every kind, in the order the menus list them.
std::span<const ChecksumKind> allChecksumKinds();

// The name used in Kelvora.conf and by scripts ("none", "sum8", "crc16-modbus"…).
QLatin1StringView checksumName(ChecksumKind kind);
std::optional<ChecksumKind> checksumFromName(QAnyStringView name);

// The checksum's value over data, before it is laid out as bytes.
quint32 checksumValue(ChecksumKind kind, QByteArrayView data);

// The bytes to append: CRC-16/MODBUS low byte first, as Modbus RTU sends it;
// every other one high byte first; none for ChecksumKind::None.
QByteArray checksumBytes(ChecksumKind kind, QByteArrayView data);

// data followed by its checksum.
QByteArray withChecksum(ChecksumKind kind, QByteArrayView data);
