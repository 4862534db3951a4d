// UTF-8 decoded piece by piece gives what decoding it whole gives, wherever
// the pieces are cut, and loses no byte.

#include "comm/Utf8StreamDecoder.h"

#include <QTest>

class tst_Utf8StreamDecoder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodesLikeWhole_data();
    void decodesLikeWhole();
    void holdsAnUnfinishedCharacter();
};

void tst_Utf8StreamDecoder::decodesLikeWhole_data() {
    QTest::addColumn<QByteArray>("bytes");
    for (const char *hex : {
             "6869",           // hi
             "e4b8ade69687",   // 中文
             "f09f988078",     // 😀x
             "41ff42",         // invalid byte
             "e4b841",         // unfinished, then ASCII
             "e44142",         // unfinished lead, then ASCII
             "c3c3a9",         // unfinished, then é
             "f09f98e4b8ad",   // unfinished 4-byte, then 中
             "eda080",         // a surrogate
             "f4908080",       // past U+10FFFF
             "e08080",         // overlong
             "c0af",           // overlong
             "808041",         // stray continuations
             "f8888080804142", // five-byte form
             "00e4b8ad0a0d",
         })
        QTest::newRow(hex) << QByteArray::fromHex(hex);
}

void tst_Utf8StreamDecoder::decodesLikeWhole() {
    QFETCH(QByteArray, bytes);
    const QString whole = QString::fromUtf8(bytes);
    // Cut in two at every place.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        Utf8StreamDecoder decoder;
        QString text = decoder.decode(bytes.left(cut));
        text += decoder.decode(bytes.mid(cut));
        text += decoder.finish();
        QVERIFY2(text == whole, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
    // One byte at a time.
    Utf8StreamDecoder decoder;
    QString text;
    for (const char c : bytes)
        text += decoder.decode(QByteArray(1, c));
    text += decoder.finish();
    QCOMPARE(text, whole);
}

void tst_Utf8StreamDecoder::holdsAnUnfinishedCharacter() {
    Utf8StreamDecoder decoder;
    QCOMPARE(decoder.decode(QByteArray::fromHex("41e4b8")), QStringLiteral("A"));
    QCOMPARE(decoder.decode(QByteArray::fromHex("ad")), QStringLiteral("中"));
    QCOMPARE(decoder.decode(QByteArray::fromHex("f09f")), QString());
    QCOMPARE(decoder.takePending(), QByteArray::fromHex("f09f"));
    QCOMPARE(decoder.decode(QByteArray::fromHex("42")), QStringLiteral("B"));
    QCOMPARE(decoder.decode(QByteArray::fromHex("e4")), QString());
    decoder.reset();
    QCOMPARE(decoder.decode(QByteArray::fromHex("b8ad")), QString::fromUtf8("\xb8\xad"));
}

QTEST_GUILESS_MAIN(tst_Utf8StreamDecoder)
#include "tst_utf8streamdecoder.moc"
