/*
 * Reduces an announced name to one plain file name, and builds numbered variants of such a name.
 * The order of steps matters: the path goes first, then single characters are replaced, then the
 * tail is trimmed, because trimming can leave an empty name or expose a device name. The length
 * cut comes last, so that it also counts a '_' put in front.
 */
#include "ReceivedName.h"

#include <QRegularExpression>

namespace transfer {
namespace {

// Leaves room for " (999)" and ".part" within 255 bytes of UTF-8.
constexpr qsizetype maxNameBytes = 240;

bool isWindowsDeviceName(const QString &name) {
    // Windows takes "CON.txt" and "con " for the device as well.
    static const QRegularExpression device(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9¹²³]|LPT[0-9¹²³]|CONIN\\$|CONOUT\\$)(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return device.match(name).hasMatch();
}

QString cutToBytes(const QString &text, qsizetype bytes) {
    QString out;
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is measured and copied as one unit, so the cut cannot fall between its
        // halves and leave half a character.
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const qsizetype size = text.mid(i, len).toUtf8().size();
        if (used + size > bytes)
            break;
        out += text.mid(i, len);
        used += size;
        i += len;
    }
    return out;
}

} // namespace

QString safeReceivedName(QByteArrayView announced) {
    QByteArrayView last = announced;
    for (qsizetype i = announced.size() - 1; i >= 0; --i) {
        if (announced[i] == '/' || announced[i] == '\\') {
            last = announced.sliced(i + 1);
            break;
        }
    }
    QString name;
    for (QChar c : QString::fromUtf8(last)) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
        const bool refusedByWindows = QStringView(u"<>:\"|?*").contains(c);
        name += control || refusedByWindows ? QChar(u'_') : c;
    }
    // Comes before the checks below: ".." and ". ." shrink to nothing here, and "con " becomes
    // "con".
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return {};
    if (isWindowsDeviceName(name))
        name.prepend(u'_');
    if (name.toUtf8().size() > maxNameBytes) {
        const qsizetype dot = name.lastIndexOf(u'.');
        // A short extension survives the cut: with ".bin" (4 bytes) the stem may keep 236 bytes. A
        // longer one, or a name whose only dot leads it, is cut as plain text.
        const QString ext = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
        name = cutToBytes(name.left(name.size() - ext.size()), maxNameBytes - ext.toUtf8().size()) +
               ext;
    }
    return name;
}

QString numberedName(const QString &name, int n) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts no extension: ".profile" becomes ".profile (2)".
    const qsizetype at = dot > 0 ? dot : name.size();
    return name.left(at) + QStringLiteral(" (%1)").arg(n) + name.mid(at);
}

} // namespace transfer
