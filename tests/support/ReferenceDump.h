#pragma once

// The rows of a hex dump as a reference script in Python writes them
// (reference_dump.py): for each part, offset, pairs in groups of eight and the
// characters between bars, offsets from 0 in each part. Needs python3 and
// stops the test when it is missing.

#include <QByteArray>
#include <QList>
#include <QString>

QString referenceDump(int width, const QList<QByteArray> &parts);
