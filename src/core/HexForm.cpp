/*
 * Appends bytes to a buffer as hex text, growing it once and filling it in place.
 */
#include "core/HexForm.h"

void appendHexTriples(QByteArray &out, QByteArrayView bytes, bool withLeadingBlank) {
    if (bytes.isEmpty())
        return;
    const qsizetype at = out.size();
    out.resize(at + 3 * bytes.size());
    char *p = out.data() + at;
    for (const char b : bytes) {
        *p++ = ' ';
        *p++ = hexDigit(uchar(b) >> 4);
        *p++ = hexDigit(uchar(b));
    }
    // Bytes 0A FF then add five characters, not six.
    if (!withLeadingBlank)
        out.remove(at, 1);
}
