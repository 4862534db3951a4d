// The receive area's dump layout: its rows against a reference dump, stamped
// frames a row each, what a selection copies, and switching layouts as
// bytes arrive.

#include "PseudoRandomBytes.h"
#include "ReferenceDump.h"
#include "receive/ReceiveArea.h"
#include "receive/ReceiveFindEngine.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Bytes in reads of varying sizes, as a port delivers them.
void receive(ReceiveArea &a, const QByteArray &bytes) {
    // Read sizes run 1, 4, 7, 3, 6, 9, 5, 8 and then repeat from 4, so reads end at shifting
    // places within a row. The last is cut to the bytes left; an empty array appends nothing.
    for (qsizetype from = 0, n = 1; from < bytes.size(); from += n, n = n % 7 + 3)
        a.appendHex(QByteArrayView(bytes).sliced(from, std::min(n, bytes.size() - from)));
}

QString pairsOf(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
} // namespace

// Each test builds its own ReceiveArea, so none depends on another having run. Qt Test calls a
// _data slot before its namesake, which then runs once per row of that table.
class tst_ReceiveDump : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowsAreTheReferenceDump_data();
    void rowsAreTheReferenceDump();
    void aClearStartsTheOffsetsAgain();
    void eachStampedFrameStartsARow();
    void pairsAfterTextInAParagraph();
    void aSelectionCopiesInEachForm();
    void switchingKeepsEveryByte();
    void theCaretAndClicksLandOnPairs();
    void findMatchesAcrossARowBreak_data();
    void findMatchesAcrossARowBreak();
};

void tst_ReceiveDump::rowsAreTheReferenceDump_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("size");
    for (int width : {8, 16, 32}) {
        // At width 8 these are 1, 2, 8, 29 and 1000 bytes: part of a row, exactly one row, three
        // rows and five bytes, and many rows.
        for (int size : {1, 2, width, 3 * width + 5, 1000}) {
            const QByteArray name =
                QByteArray::number(size) + " bytes, " + QByteArray::number(width) + " a row";
            QTest::newRow(name.constData()) << width << size;
        }
    }
}

void tst_ReceiveDump::rowsAreTheReferenceDump() {
    QFETCH(int, width);
    QFETCH(int, size);
    const QByteArray bytes = pseudoRandomBytes(size, quint32(size * 31 + width));
    ReceiveArea a;
    a.setDumpWidth(width);
    receive(a, bytes);
    QCOMPARE(a.shownText(0, a.size()), referenceDump(width, {bytes}));
}

void tst_ReceiveDump::aClearStartsTheOffsetsAgain() {
    const QByteArray before = pseudoRandomBytes(77, 1);
    // The length is given because the literal holds a zero byte, where a constructor without it
    // would stop.
    const QByteArray after = QByteArray("Hello, dump layout!\r\n\x00\x7f\x80\xff", 25);
    ReceiveArea a;
    a.setDumpWidth(16);
    // 77 bytes fill four rows and leave 13 in a fifth, so a leftover offset or a part-filled row
    // would show up after the clear.
    receive(a, before);
    a.clear();
    receive(a, after);
    QCOMPARE(a.shownText(0, a.size()), referenceDump(16, {after}));
}

void tst_ReceiveDump::eachStampedFrameStartsARow() {
    using Records = ReceiveFrameRecords;
    ReceiveArea a;
    a.setDumpWidth(8);
    // 3'723'004 ms is 1 h, 2 min, 3 s and 4 ms. Ten bytes at width 8 take two rows, and only the
    // first carries the stamp.
    a.appendFrameLine({Records::Stamp | Records::Received, 3'723'004}, "ABCDEFGHIJ");
    a.appendFrameLine({Records::NewLine | Records::Stamp | Records::Sent, 3'723'050}, "ok");
    // These bytes belong to the frame before, so they join its row at offset 2 without a new
    // stamp.
    a.extendFrameLine("\r\n");
    QCOMPARE(a.shownText(0, a.size()),
             u"[01:02:03.004] RX 00000000  41 42 43 44 45 46 47 48  |ABCDEFGH|\n"
             "00000008  49 4A                    |IJ|\n"
             "[01:02:03.050] TX 00000000  6F 6B 0D 0A              |ok..|"_s);
}

// Text shown first, then bytes on the same line: the rows begin once the
// pairs do, behind the text.
void tst_ReceiveDump::pairsAfterTextInAParagraph() {
    ReceiveArea a;
    a.setDumpWidth(8);
    a.append(u"id"_s);
    QCOMPARE(a.shownText(0, a.size()), u"id"_s);
    a.appendHex("ABC");
    // The offset counts bytes only: the text ahead of the pairs does not move it from zero.
    QCOMPARE(a.shownText(0, a.size()), u"id 00000000  41 42 43                 |ABC|"_s);
}

void tst_ReceiveDump::aSelectionCopiesInEachForm() {
    const QByteArray bytes = "0123456789abcdefXYZ\x01"_ba;
    ReceiveArea a;
    a.setDumpWidth(16);
    receive(a, bytes);
    // From the digits of byte 14 to those of byte 17: across the row break.
    a.setSelection(3 * 14, 3 * 17 + 1);
    // Byte n has its digits at 3n and 3n + 1. The selection, 42 to 52, ends between the digits of
    // 'Y', yet the byte counts whole.
    QCOMPARE(a.selectedBytes(), "efXY"_ba);
    // As dump text a selection gives whole rows, and this one touches both.
    QCOMPARE(a.selectedText(), referenceDump(16, {bytes}));
    QApplication::clipboard()->clear();
    a.copy();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::clipboard()->text(), referenceDump(16, {bytes}), 5000);
    // The pairs layout copies the pairs as they stand.
    a.setDumpWidth(0);
    // The selection outlives the layout change, because its positions count the pairs and not the
    // dump's characters: ten of them from 42, the last pair cut in half.
    QCOMPARE(a.selectedText(), u"65 66 58 5"_s);
}

void tst_ReceiveDump::switchingKeepsEveryByte() {
    const QByteArray bytes = pseudoRandomBytes(200'000, 7);
    ReceiveArea a;
    a.resize(600, 300);
    const int widths[] = {16, 0, 8, 32, 0, 16};
    qsizetype from = 0;
    for (int i = 0; i < 60; ++i) {
        a.setDumpWidth(widths[i % 6]);
        // The 60 rounds could take more than 200'000 bytes, so the size is capped; the last round
        // gets the remaining 1642.
        const qsizetype n = std::min<qsizetype>(3333 + i, bytes.size() - from);
        receive(a, bytes.sliced(from, n));
        from += n;
        a.repaint();
    }
    receive(a, bytes.sliced(from));
    a.setDumpWidth(0);
    QCOMPARE(a.text(), pairsOf(bytes));
    for (int width : {8, 16, 32}) {
        a.setDumpWidth(width);
        QCOMPARE(a.shownText(0, a.size()), referenceDump(width, {bytes}));
    }
}

void tst_ReceiveDump::theCaretAndClicksLandOnPairs() {
    ReceiveArea a;
    a.resize(800, 200);
    a.setDumpWidth(16);
    receive(a, "0123456789abcdefXYZ"_ba);
    a.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a));
    // The character of byte 17 ('Y') on the second row stands for its pair.
    const QRect y = a.characterRect(3 * 17);
    QVERIFY(!y.isNull());
    const double cell = QFontMetricsF(a.font()).horizontalAdvance(QLatin1Char('0'));
    const int charsColumn = 10 + 3 * 16 + 2 + 1; // "00000010  " pairs "  |"
    // Measured from the first pair of the second row, hence the 10 offset columns come off; 2
    // pixels more keep the click off the cell's edge.
    const int x = int(a.characterRect(3 * 16).left() + (charsColumn - 10 + 1) * cell + 2);
    QTest::mouseClick(&a, Qt::LeftButton, {}, QPoint(x, y.center().y()));
    QCOMPARE(a.cursorPosition(), 3 * 17);
}

void tst_ReceiveDump::findMatchesAcrossARowBreak_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("found");
    QTest::newRow("0d0a") << u"0d0a"_s << "\r\n"_ba;
    QTest::newRow("0D 0A 2E") << u"0D 0A 2E"_s << "\r\n."_ba;
    QTest::newRow("xOK") << u"xOK"_s << "xOK"_ba;
    QTest::newRow("y\r (as typed, not found)") << u"y\r"_s << QByteArray();
}

void tst_ReceiveDump::findMatchesAcrossARowBreak() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, found);
    // "\r\n" crosses the break after byte 15, "xOK" the one after byte 31.
    const QByteArray bytes =
        QByteArray(15, '.') + "\r\n" + QByteArray(14, '.') + "xOK" + QByteArray(10, '.');
    ReceiveArea a;
    a.setDumpWidth(16);
    receive(a, bytes);
    const std::atomic_bool cancel{false};
    const FindQuery query =
        makeFindQuery(typed, DisplayMode::Hex, Qt::CaseInsensitive, HexLayout::Dump);
    const qsizetype at = findInRange(a.snapshot(), 0, a.size(), query, false, cancel);
    if (found.isEmpty()) {
        QCOMPARE(at, -1);
        return;
    }
    QVERIFY(at >= 0);
    // The engine's positions are those setSelection takes. For "0d0a" the needle is "0D 0A", found
    // at 45: its last character, 49, belongs to byte 16 and so to the second row.
    a.setSelection(at, at + query.needle.size());
    QCOMPARE(a.selectedBytes(), found);
    // The match is on two rows.
    QVERIFY(at / 3 / 16 != (at + query.needle.size() - 1) / 3 / 16);
}

// Widgets and the clipboard need the QApplication this main creates.
QTEST_MAIN(tst_ReceiveDump)
#include "tst_receivedump.moc"
