#pragma once

// Hexadecimal send syntax: pairs of hex digits, high digit first, the space
// character skipped anywhere. GUI-free.

#include <QByteArray>
#include <QStringView>
#include <QtGlobal>

// Value of the first character as a hex digit ("0"-"9", "a"-"f", "A"-"F"),
// or -1. Only ASCII counts: a full-width digit is not a digit. An empty text
// gives -1.
qint16 ConvertHexChr(QStringView str);

// Reads strText as a row of two-digit bytes into bytByte, replacing what it
// held, and returns how many there are. Reading ends at the first pair holding
// a non-digit or at a last digit without a partner. With no byte, bytByte holds
// a single 0 that callers ignore; they decide by the result alone.
//
// The count is an int rather than 16 bits so that texts longer than 32767
// characters are read in full; a pasted send area may be that long.
int strHexToByteArray(QStringView strText, QByteArray &bytByte);
