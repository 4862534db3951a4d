// The text encodings against reference bytes made with Python's codecs:
// decoded piece by piece, cut anywhere, they give the text whole; encoded,
// the text gives the bytes. Under Wine, whose converters know code page 936
// (GBK) but not 54936, the rows with 4-byte sequences give way to one that
// shows what GBK does with a character it lacks.

#include "comm/Gb18030Codec.h"
#include "comm/TextEncoding.h"
#include "comm/TextStreamDecoder.h"

#include <QTest>

#include <array>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TextEncoding)

namespace {
bool fourByteForms() {
    return gb18030Converter() != u"code page 936"_s;
}

// Cut into three pieces at every pair of places, and byte by byte.
QString failedCut(TextEncoding encoding, const QByteArray &bytes, const QString &expected) {
    for (qsizetype a = 0; a <= bytes.size(); ++a) {
        for (qsizetype b = a; b <= bytes.size(); ++b) {
            TextStreamDecoder decoder(encoding);
            QString text = decoder.decode(bytes.left(a));
            text += decoder.decode(bytes.sliced(a, b - a));
            text += decoder.decode(bytes.sliced(b));
            text += decoder.finish();
            if (text != expected)
                return u"cut at %1 and %2: %3"_s.arg(a).arg(b).arg(text);
        }
    }
    TextStreamDecoder decoder(encoding);
    QString text;
    for (const char c : bytes)
        text += decoder.decode(QByteArrayView(&c, 1));
    text += decoder.finish();
    return text == expected ? QString() : u"byte by byte: "_s + text;
}
} // namespace

class tst_TextEncoding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void names_data();
    void names();
    void decodesReference_data();
    void decodesReference();
    void encodesReference_data();
    void encodesReference();
    void invalidBytes_data();
    void invalidBytes();
    void unfinishedAtTheEnd_data();
    void unfinishedAtTheEnd();
    void everySplitGivesTheWholeRead_data();
    void everySplitGivesTheWholeRead();
    void eachSequenceStandsAlone();
};

void tst_TextEncoding::initTestCase() {
    QVERIFY2(gb18030Available(), "no GB18030 converter");
    qInfo("GB18030 through %s", qPrintable(gb18030Converter()));
}

void tst_TextEncoding::names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("encoding"); // -1: not a name
    QTest::newRow("UTF-8") << u"UTF-8"_s << int(TextEncoding::Utf8);
    QTest::newRow("utf-8") << u"utf-8"_s << int(TextEncoding::Utf8);
    QTest::newRow("GB18030") << u"GB18030"_s << int(TextEncoding::Gb18030);
    QTest::newRow("gb18030") << u"gb18030"_s << int(TextEncoding::Gb18030);
    QTest::newRow("GBK") << u"GBK"_s << -1;
    QTest::newRow("empty") << QString() << -1;
}

void tst_TextEncoding::names() {
    QFETCH(QString, name);
    QFETCH(int, encoding);
    const auto got = textEncodingFromName(name);
    QCOMPARE(got ? int(*got) : -1, encoding);
    if (got)
        QCOMPARE(textEncodingFromName(textEncodingName(*got)), got);
}

void tst_TextEncoding::decodesReference_data() {
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *name, TextEncoding e, const char *hex, const QString &text) {
        QTest::newRow(name) << e << QByteArray::fromHex(hex) << text;
    };
    row("GB18030 温度25℃，！", TextEncoding::Gb18030, "cec2b6c83235a1e6a3aca3a1", u"温度25℃，！"_s);
    row("GB18030 中文 CR LF", TextEncoding::Gb18030, "d6d0cec40d0a", u"中文\r\n"_s);
    if (fourByteForms()) {
        row("GB18030 温度25℃，𠀀😀！", TextEncoding::Gb18030,
            "cec2b6c83235a1e6a3ac953282369439fc36a3a1", u"温度25℃，𠀀😀！"_s);
        row("GB18030 €¤ 4-byte then 2-byte", TextEncoding::Gb18030, "a2e3a1e8953282364142",
            u"€¤𠀀AB"_s);
    }
    row("UTF-8 温度25℃，𠀀😀！", TextEncoding::Utf8,
        "e6b8a9e5baa63235e28483efbc8cf0a08080f09f9880efbc81", u"温度25℃，𠀀😀！"_s);
}

void tst_TextEncoding::decodesReference() {
    QFETCH(TextEncoding, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString failure = failedCut(encoding, bytes, text);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void tst_TextEncoding::encodesReference_data() {
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("GB18030 温度25℃，！") << TextEncoding::Gb18030 << u"温度25℃，！"_s
                                         << QByteArray::fromHex("cec2b6c83235a1e6a3aca3a1");
    if (fourByteForms())
        QTest::newRow("GB18030 𠀀😀")
            << TextEncoding::Gb18030 << u"𠀀😀"_s << QByteArray::fromHex("953282369439fc36");
    else
        QTest::newRow("GBK A𠀀") << TextEncoding::Gb18030 << u"A𠀀"_s << "A?"_ba;
    QTest::newRow("UTF-8 中文") << TextEncoding::Utf8 << u"中文"_s
                                << QByteArray::fromHex("e4b8ade69687");
    // Half a surrogate pair is no character: '?' in either encoding.
    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDE00));
    for (TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Gb18030}) {
        const QByteArray name = textEncodingName(encoding).toLatin1();
        QTest::newRow((name + " A, high half, B").constData())
            << encoding << u"A"_s + high + u"B"_s << "A?B"_ba;
        QTest::newRow((name + " low half, A").constData()) << encoding << low + u"A"_s << "?A"_ba;
        QTest::newRow((name + " A, high half").constData()) << encoding << u"A"_s + high << "A?"_ba;
        QTest::newRow((name + " low half, high half").constData())
            << encoding << low + high << "??"_ba;
    }
}

void tst_TextEncoding::encodesReference() {
    QFETCH(TextEncoding, encoding);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodeText(encoding, text), bytes);
}

// Whatever the converter makes of a bad byte, it is U+FFFD or the byte
// itself, the bytes around it survive, and cutting changes nothing.
void tst_TextEncoding::invalidBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("41 FF 42") << QByteArray::fromHex("41ff42");
    QTest::newRow("41 81 0A 42") << QByteArray::fromHex("41810a42");
    QTest::newRow("D6 D0 80 CE C4") << QByteArray::fromHex("d6d080cec4");
}

void tst_TextEncoding::invalidBytes() {
    QFETCH(QByteArray, bytes);
    TextStreamDecoder whole(TextEncoding::Gb18030);
    QString text = whole.decode(bytes);
    text += whole.finish();
    QVERIFY2(text.startsWith(u'A') || text.startsWith(u"中"_s), qPrintable(text));
    QVERIFY2(text.endsWith(u'B') || text.endsWith(u"文"_s), qPrintable(text));
    QVERIFY2(text.size() >= 3, qPrintable(text));
    const QString failure = failedCut(TextEncoding::Gb18030, bytes, text);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// At the end of a stream (a close, a change of encoding) an unfinished
// sequence comes out as U+FFFD (GB18030: one; UTF-8: as decoding it whole
// gives it, one per byte); before that it is held.
void tst_TextEncoding::unfinishedAtTheEnd_data() {
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("end");
    const QString one(QChar::ReplacementCharacter);
    QTest::newRow("GB18030 41 D6") << TextEncoding::Gb18030 << QByteArray::fromHex("41d6") << one;
    if (fourByteForms())
        QTest::newRow("GB18030 41 95 32 82")
            << TextEncoding::Gb18030 << QByteArray::fromHex("41953282") << one;
    QTest::newRow("UTF-8 41 E4 B8")
        << TextEncoding::Utf8 << QByteArray::fromHex("41e4b8") << one + one;
}

void tst_TextEncoding::unfinishedAtTheEnd() {
    QFETCH(TextEncoding, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, end);
    TextStreamDecoder decoder(encoding);
    QCOMPARE(decoder.decode(bytes), u"A"_s);
    QVERIFY(decoder.hasPending());
    QCOMPARE(decoder.finish(), end);
    QVERIFY(!decoder.hasPending());
    QCOMPARE(decoder.decode("B"_ba), u"B"_s);
}

// Every way of cutting the bytes into reads (each of the 2^(n-1)) gives what
// one read gives, and that is the text in the table: a lead byte that does
// not begin a whole sequence is one U+FFFD and the bytes behind it are read
// afresh; a well-formed 4-byte sequence that stands for no character is one.
void tst_TextEncoding::everySplitGivesTheWholeRead_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString bad(QChar::ReplacementCharacter);
    const auto row = [](const char *hex, const QString &text) {
        QTest::newRow(hex) << QByteArray::fromHex(hex) << text;
    };
    row("d6 31 41 42 43", bad + u"1ABC"_s);
    row("d6 d0 31 41", u"中1A"_s);
    row("41 ff 42", u"A"_s + bad + u"B"_s);
    row("41 80 42", u"A"_s + bad + u"B"_s);
    row("81 7f 41", bad + QChar(0x7F) + u"A"_s);
    row("81 ff 41", bad + bad + u"A"_s);
    row("d6 0a d0", bad + u"\n"_s + bad);
    row("a1 a1 d6", u"\u3000"_s + bad);
    if (fourByteForms()) {
        row("81 30 41", bad + u"0A"_s);
        row("e4 b8 ad 31 41", u"涓"_s + bad + u"1A"_s); // UTF-8 中1A
        row("81 30 81 41", bad + u"0"_s + u"\u4E04"_s);
        row("81 30 81 30 41", u"\u0080A"_s);
        row("84 31 a4 39", u"\uFFFF"_s);
        row("84 31 a5 30 41", bad + u"A"_s);
        row("90 30 81 30", u"𐀀"_s);
        row("e3 32 9a 35", QString::fromUcs4(U"\U0010FFFF"));
        row("e3 32 9a 36 41", bad + u"A"_s);
        row("95 32 82 36 81 30", u"𠀀"_s + bad);
    } else {
        row("81 30 41", bad + u"0A"_s);
        row("81 30 81 30", bad + u"0"_s + bad + u"0"_s);
    }
}

void tst_TextEncoding::everySplitGivesTheWholeRead() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    TextStreamDecoder whole(TextEncoding::Gb18030);
    QString once = whole.decode(bytes);
    once += whole.finish();
    QCOMPARE(once, text);
    const qsizetype places = bytes.size() - 1;
    for (quint32 cuts = 0; cuts < (1u << places); ++cuts) {
        TextStreamDecoder decoder(TextEncoding::Gb18030);
        QString got;
        qsizetype from = 0;
        for (qsizetype at = 1; at <= bytes.size(); ++at) {
            if (at == bytes.size() || (cuts & (1u << (at - 1)))) {
                got += decoder.decode(QByteArrayView(bytes).sliced(from, at - from));
                from = at;
            }
        }
        got += decoder.finish();
        QVERIFY2(got == text, qPrintable(u"cuts %1: %2"_s.arg(cuts, 0, 2).arg(got)));
    }
}

// What the text is made of does not depend on its neighbours: every
// well-formed sequence gives one character whether the converter sees it
// alone or among all the others.
void tst_TextEncoding::eachSequenceStandsAlone() {
    QByteArray all;
    QString alone;
    const auto add = [&](const QByteArray &sequence) {
        TextStreamDecoder decoder(TextEncoding::Gb18030);
        QString text = decoder.decode(sequence);
        text += decoder.finish();
        QVERIFY2(text.size() == 1 || (text.size() == 2 && text[0].isHighSurrogate()),
                 qPrintable(u"%1: %2"_s.arg(QString::fromLatin1(sequence.toHex(' ')), text)));
        all += sequence;
        alone += text;
    };
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int second = 0x40; second <= 0xFE; ++second) {
            if (second != 0x7F)
                add(QByteArray(std::array{char(lead), char(second)}.data(), 2));
        }
    }
    if (fourByteForms()) {
        for (const int lead : {0x81, 0x82, 0x83, 0x84, 0x90, 0xE3}) {
            for (int b = 0x30; b <= 0x39; ++b) {
                for (int c = 0x81; c <= 0xFE; ++c) {
                    for (int d = 0x30; d <= 0x39; ++d)
                        add(QByteArray(std::array{char(lead), char(b), char(c), char(d)}.data(),
                                       4));
                }
            }
        }
    }
    TextStreamDecoder decoder(TextEncoding::Gb18030);
    QString together = decoder.decode(all);
    together += decoder.finish();
    QCOMPARE(together, alone);
}

QTEST_GUILESS_MAIN(tst_TextEncoding)
#include "tst_textencoding.moc"
