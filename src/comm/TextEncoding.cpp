/*
 * Keeps the process-wide choice of text encoding and turns outgoing text into bytes by it. The
 * command line's choice is stored apart from the current one: setting either leaves the other
 * alone, so a caller has to carry it over.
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

// Takes the value unchecked; ask textEncodingAvailable() first.
void setCurrentTextEncoding(TextEncoding encoding) {
    g_current = encoding;
}

void setCommandLineTextEncoding(std::optional<TextEncoding> encoding) {
    g_commandLine = encoding;
}

std::optional<TextEncoding> commandLineTextEncoding() {
    return g_commandLine;
}

QByteArray encodeText(TextEncoding encoding, QStringView text) {
    return encoding == TextEncoding::Gb18030 ? encodeGb18030(text) : text.toUtf8();
}

// UTF-8 goes through the QString overload; GB18030 is encoded here and takes the byte overload,
// since the text overload would send UTF-8.
void writeText(SerialControl &comm, const QString &text) {
    if (g_current == TextEncoding::Utf8)
        comm.setOutput(text);
    else
        comm.setOutput(encodeText(g_current, text));
}
