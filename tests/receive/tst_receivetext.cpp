// The receive area's store and line breaking, held against plain QString
// models under random edits.

#include "receive/ReceiveLayout.h"
#include "receive/ReceiveText.h"

#include <QRandomGenerator>
#include <QTest>

namespace {
using Line = ReceiveLayout::Line;

// Line breaking written out plainly over a whole QString, for comparison.
QList<Line> naiveLines(const QString &t, int columns) {
    QList<Line> lines;
    const qsizetype n = t.size();
    qsizetype pos = 0;
    while (true) {
        Line line;
        line.start = pos;
        int col = 0;
        qsizetype lastSpace = -1;
        qsizetype i = pos;
        while (true) {
            if (i >= n) {
                line.end = line.next = n;
                line.last = true;
                lines.append(line);
                return lines;
            }
            const char16_t c = t.at(i).unicode();
            if (c == u'\r' || c == u'\n') {
                const qsizetype len = (c == u'\r' && i + 1 < n && t.at(i + 1) == u'\n') ? 2 : 1;
                line.end = i;
                line.next = i + len;
                line.hardBreak = true;
                lines.append(line);
                pos = i + len;
                break;
            }
            int w = 1;
            qsizetype units = 1;
            if (c == u'\t') {
                w = 8 - col % 8;
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && t.at(i + 1).isLowSurrogate()) {
                w = ReceiveLayout::cellWidth(QChar::surrogateToUcs4(c, t.at(i + 1).unicode()));
                units = 2;
            } else {
                w = ReceiveLayout::cellWidth(c);
            }
            if (col + w > columns) {
                qsizetype b = i;
                if (i == pos)
                    b = i + units;
                else if (c == u' ' || c == u'\t')
                    b = i + 1;
                else if (lastSpace >= 0)
                    b = lastSpace + 1;
                line.end = line.next = b;
                line.last = b >= n;
                lines.append(line);
                if (line.last)
                    return lines;
                pos = b;
                break;
            }
            col += w;
            if (c == u' ' || c == u'\t')
                lastSpace = i;
            i += units;
        }
    }
}

QString randomText(QRandomGenerator &rng, int length) {
    static const char16_t alphabet[] = {u'a', u'b', u' ',      u' ',      u'\t',     u'\r', u'\n',
                                        u'0', u'F', u'\u00e9', u'\u4e2d', u'\u6587', u'x',  u'y'};
    QString s;
    for (int i = 0; i < length; ++i) {
        const int k = rng.bounded(int(std::size(alphabet)) + 1);
        if (k == int(std::size(alphabet)))
            s += QString::fromUcs4(U"\U0001F600", 1); // a pair of surrogates
        else
            s += QChar(alphabet[k]);
    }
    return s;
}

QString longLatin1(QRandomGenerator &rng, int length) {
    QString s(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        s[i] = QChar(char16_t(rng.bounded(3) == 0 ? u' ' : u'A' + rng.bounded(26)));
    return s;
}
} // namespace

class tst_ReceiveText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        m_seed = quint32(QDateTime::currentMSecsSinceEpoch());
        if (qEnvironmentVariableIsSet("KELVORA_SEED"))
            m_seed = quint32(qEnvironmentVariableIntValue("KELVORA_SEED"));
        qInfo("seed %u (set KELVORA_SEED to repeat)", m_seed);
    }

    void editsMatchQString() {
        QRandomGenerator rng(m_seed);
        for (int round = 0; round < 25; ++round) {
            ReceiveText text;
            QString model;
            for (int step = 0; step < 300; ++step) {
                const int op = rng.bounded(10);
                if (op < 3) {
                    const QString s = rng.bounded(4) == 0 ? longLatin1(rng, rng.bounded(40000))
                                                          : randomText(rng, rng.bounded(60));
                    text.append(s);
                    model += s;
                } else if (op < 5) {
                    QByteArray b(rng.bounded(30000), 'q');
                    for (char &c : b)
                        c = char(rng.bounded(4) == 0 ? ' ' : 0x41 + rng.bounded(60));
                    text.appendLatin1(b);
                    model += QString::fromLatin1(b);
                } else if (op < 7) {
                    const qsizetype pos = rng.bounded(int(model.size()) + 1);
                    const QString s = rng.bounded(8) == 0 ? longLatin1(rng, 20000)
                                                          : randomText(rng, rng.bounded(20));
                    text.insert(pos, s);
                    model.insert(pos, s);
                } else if (op < 9) {
                    const qsizetype pos = rng.bounded(int(model.size()) + 1);
                    const qsizetype n = rng.bounded(int(model.size() - pos) + 1);
                    text.remove(pos, n);
                    model.remove(pos, n);
                } else if (rng.bounded(2) == 0) {
                    const qsizetype n =
                        rng.bounded(int(std::min<qsizetype>(model.size(), 100)) + 1);
                    text.remove(0, n);
                    model.remove(0, n);
                } else {
                    const qsizetype n =
                        rng.bounded(int(std::min<qsizetype>(model.size(), 100)) + 1);
                    text.remove(model.size() - n, n);
                    model.chop(n);
                }
                QCOMPARE(text.size(), model.size());
                if (step % 25 == 0 || step == 299)
                    QCOMPARE(text.toString(), model);
                qsizetype lead = 0;
                while (lead < model.size() && model.at(lead) == u' ')
                    ++lead;
                QCOMPARE(text.leadingSpaces(), lead);
                qsizetype trail = 0;
                while (trail < model.size() && model.at(model.size() - 1 - trail) == u' ')
                    ++trail;
                QCOMPARE(text.trailingSpaces(), trail);
                for (int probe = 0; probe < 5 && !model.isEmpty(); ++probe) {
                    const qsizetype pos = rng.bounded(int(model.size()));
                    QCOMPARE(QChar(text.at(pos)), model.at(pos));
                    const qsizetype len = rng.bounded(int(model.size() - pos) + 1);
                    QCOMPARE(text.mid(pos, len), model.mid(pos, len));
                    // Paragraph starts and terminators.
                    const qsizetype cr = model.indexOf(u'\r', pos);
                    const qsizetype lf = model.indexOf(u'\n', pos);
                    const qsizetype t =
                        std::min(cr < 0 ? model.size() : cr, lf < 0 ? model.size() : lf);
                    QCOMPARE(text.nextTerminator(pos), t);
                    qsizetype p = pos;
                    if (p > 0 && model.at(p) == u'\n' && model.at(p - 1) == u'\r')
                        --p; // inside a "\r\n": the paragraph the pair ends
                    if (p > 0)
                        p = std::max(model.lastIndexOf(u'\r', p - 1),
                                     model.lastIndexOf(u'\n', p - 1)) +
                            1;
                    QCOMPARE(text.paragraphStart(pos), p);
                }
            }
        }
    }

    void latin1ChunksStayCompact() {
        ReceiveText text;
        const QByteArray burst(1000, 'A');
        for (int i = 0; i < 3000; ++i)
            text.appendLatin1(burst);
        QCOMPARE(text.size(), 3000000);
        // One byte per character and a little for the chunk table.
        QVERIFY2(text.bytesUsed() < 3000000 + 3000000 / 50,
                 qPrintable(QString::number(text.bytesUsed())));
    }

    void lineAtMatchesPlainBreaking_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::newRow("hex pairs 10 cols") << QStringLiteral("01 02 03 04 05 06 07") << 10;
        QTest::newRow("hex pairs 9 cols") << QStringLiteral("01 02 03 04 05 06 07") << 9;
        QTest::newRow("no blank") << QStringLiteral("abcdefghijklmnopqrstuvwxyz") << 7;
        QTest::newRow("tab stops") << QStringLiteral("a\tb\tc\td") << 12;
        QTest::newRow("wide at edge") << QStringLiteral("abc\u4e2d\u6587def") << 4;
        QTest::newRow("crlf at edge") << QStringLiteral("abcd\r\nef") << 4;
        QTest::newRow("lone cr") << QStringLiteral("ab\rcd\r") << 4;
        QTest::newRow("ends with lf") << QStringLiteral("ab\n") << 4;
        QTest::newRow("emoji") << QString::fromUcs4(U"a\U0001F600b\U0001F600\U0001F600c", 7) << 3;
    }

    void lineAtMatchesPlainBreaking() {
        QFETCH(QString, text);
        QFETCH(int, columns);
        ReceiveText store;
        store.append(text);
        ReceiveLayout layout(store);
        layout.setColumns(columns);
        const QList<Line> expected = naiveLines(text, columns);
        qsizetype s = 0;
        for (const Line &e : expected) {
            const Line got = layout.lineAt(s);
            QCOMPARE(got.start, e.start);
            QCOMPARE(got.end, e.end);
            QCOMPARE(got.next, e.next);
            QCOMPARE(got.hardBreak, e.hardBreak);
            QCOMPARE(got.last, e.last);
            s = got.next;
        }
    }

    // Checkpoints must never outlive an edit that moves line starts.
    void lineStartsSurviveEdits() {
        QRandomGenerator rng(m_seed + 1);
        for (int round = 0; round < 30; ++round) {
            ReceiveText store;
            QString model;
            ReceiveLayout layout(store);
            const int columns = 3 + rng.bounded(30);
            layout.setColumns(columns);
            for (int step = 0; step < 120; ++step) {
                const int op = rng.bounded(6);
                if (op == 0) {
                    // A long paragraph, so that checkpoints are made.
                    QString s;
                    for (int i = 0; i < 3000; ++i)
                        s += rng.bounded(3) == 0 ? QStringLiteral(" ") : QStringLiteral("ab");
                    const qsizetype at = store.size();
                    store.append(s);
                    model += s;
                    layout.textInserted(at, s.size());
                } else if (op <= 2) {
                    const qsizetype pos = rng.bounded(int(model.size()) + 1);
                    const QString s = randomText(rng, 1 + rng.bounded(5));
                    store.insert(pos, s);
                    model.insert(pos, s);
                    layout.textInserted(pos, s.size());
                } else if (op == 3 && !model.isEmpty()) {
                    const qsizetype pos = rng.bounded(int(model.size()));
                    const qsizetype n =
                        1 + rng.bounded(int(std::min<qsizetype>(model.size() - pos, 50)));
                    store.remove(pos, n);
                    model.remove(pos, n);
                    layout.textRemoved(pos, n);
                } else {
                    // Queries that leave checkpoints behind.
                    for (int q = 0; q < 4; ++q) {
                        const qsizetype pos = rng.bounded(int(model.size()) + 1);
                        layout.lineStartOf(pos);
                        layout.linesBefore(layout.lineStartOf(pos), 1 + rng.bounded(300));
                    }
                }
                if (step % 10 != 9)
                    continue;
                const QList<Line> lines = naiveLines(model, columns);
                for (int q = 0; q < 20; ++q) {
                    const qsizetype pos = rng.bounded(int(model.size()) + 1);
                    // The naive line holding pos: the last one starting at or before it.
                    qsizetype expected = 0;
                    for (const Line &l : lines) {
                        if (l.start <= pos)
                            expected = l.start;
                    }
                    QCOMPARE(layout.lineStartOf(pos), expected);
                }
                // linesBefore from a random line start.
                const int li = rng.bounded(int(lines.size()));
                const int count = 1 + rng.bounded(200);
                std::vector<qsizetype> want;
                for (int k = std::max(0, li - count); k < li; ++k)
                    want.push_back(lines[k].start);
                QCOMPARE(layout.linesBefore(lines[li].start, count), want);
            }
        }
    }

    void cellWidths_data() {
        QTest::addColumn<uint>("ch");
        QTest::addColumn<int>("cells");
        QTest::newRow("A") << uint('A') << 1;
        QTest::newRow("e acute") << 0xE9u << 1;
        QTest::newRow("zhong") << 0x4E2Du << 2;
        QTest::newRow("hangul") << 0xAC00u << 2;
        QTest::newRow("fullwidth A") << 0xFF21u << 2;
        QTest::newRow("halfwidth katakana") << 0xFF71u << 1;
        QTest::newRow("emoji") << 0x1F600u << 2;
        QTest::newRow("cjk ext b") << 0x20000u << 2;
    }

    void cellWidths() {
        QFETCH(uint, ch);
        QFETCH(int, cells);
        QCOMPARE(ReceiveLayout::cellWidth(char32_t(ch)), cells);
    }

private:
    quint32 m_seed = 0;
};

QTEST_APPLESS_MAIN(tst_ReceiveText)
#include "tst_receivetext.moc"
