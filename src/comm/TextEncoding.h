#pragma once

// The encoding of text on the line: what the text display decodes received
// bytes with and what a text send encodes with. UTF-8 unless the user picks
// GB18030 (which covers GBK and GB2312). What Input gives in text mode stays
// UTF-8 whatever is picked; the receive handlers decode for themselves.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

class SerialControl;

enum class TextEncoding { Utf8, Gb18030 };

// "UTF-8", "GB18030": the names of the menu, the command line and Kelvora.conf.
QString textEncodingName(TextEncoding encoding);
// Either name, in any case; nothing for anything else.
std::optional<TextEncoding> textEncodingFromName(QStringView name);

// Whether this build can encode and decode it (UTF-8 always).
bool textEncodingAvailable(TextEncoding encoding);

// The encoding in use now; UTF-8 until set. UI thread only.
TextEncoding currentTextEncoding();
void setCurrentTextEncoding(TextEncoding encoding);

// --encoding NAME, for this run only; nothing when it was not given.
void setCommandLineTextEncoding(std::optional<TextEncoding> encoding);
std::optional<TextEncoding> commandLineTextEncoding();

// The bytes of text in that encoding. GB18030 represents every character;
// where only GBK is at hand (Windows without code page 54936), a character
// that GBK lacks goes out as '?'.
QByteArray encodeText(TextEncoding encoding, QStringView text);

// A text send in the current encoding, one write. UTF-8 goes to the control
// as text, as it did before there was a choice.
void writeText(SerialControl &comm, const QString &text);
