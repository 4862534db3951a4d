/*
 * Holds the text encoding in use and turns outgoing text into bytes with it. The current encoding
 * and the command line's choice are separate variables, and setting one leaves the other alone.
 * writeText reads the current one at each send, so a change applies from the next write on.
 */
#include "comm/TextEncoding.h"

#include "comm/Gb18030Codec.h"
#include "comm/SerialControl.h"

using namespace Qt::StringLiterals;

namespace {
TextEncoding g_current = TextEncoding::Utf8;
std::optional<TextEncoding> g_commandLine;
} // namespace

QString textEncodingName(TextEncoding encoding) {
    return encoding == TextEncoding::Gb18030 ? u"GB18030"_s : u"UTF-8"_s;
}

std::optional<TextEncoding> textEncodingFromName(QStringView name) {
    if (name.compare(u"UTF-8"_s, Qt::CaseInsensitive) == 0)
        return TextEncoding::Utf8;
    if (name.compare(u"GB18030"_s, Qt::CaseInsensitive) == 0)
        return TextEncoding::Gb18030;
    return std::nullopt;
}

bool textEncodingAvailable(TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 || gb18030Available();
}

TextEncoding currentTextEncoding() {
    return g_current;
}

void setCurrentTextEncoding(TextEncoding encoding) {
    g_current = encoding;
}

void setCommandLineTextEncoding(std::optional<TextEncoding> encoding) {
    g_commandLine = encoding;
}

std::optional<TextEncoding> commandLineTextEncoding() {
    return g_commandLine;
}

namespace {
// A high half is paired only by a low half right after it, a low half only by a high half right
// before it; at the ends of the text there is no partner.
bool loneSurrogateAt(QStringView text, qsizetype i) {
    if (text[i].isHighSurrogate())
        return i + 1 == text.size() || !text[i + 1].isLowSurrogate();
    if (text[i].isLowSurrogate())
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

// Half of a surrogate pair is no character: it goes out as '?', as UTF-8
// sends it, not as the converter's own substitute (ICU's is 1A).
QString loneSurrogatesAsQuestionMarks(QStringView text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!loneSurrogateAt(text, i))
            continue;
        // Copied at the first lone half only, so an empty result tells encodeText to use the
        // original: "a", D800, "b" gives "a?b", while "ab" gives an empty string.
        if (out.isEmpty())
            out = text.toString();
        out[i] = u'?';
    }
    return out;
}
} // namespace

QByteArray encodeText(TextEncoding encoding, QStringView text) {
    if (encoding == TextEncoding::Utf8)
        return text.toUtf8();
    const QString mended = loneSurrogatesAsQuestionMarks(text);
    return encodeGb18030(mended.isEmpty() ? text : QStringView(mended));
}

void writeText(SerialControl &comm, const QString &text) {
    if (g_current == TextEncoding::Utf8)
        comm.setOutput(text);
    else
        comm.setOutput(encodeText(g_current, text));
}
