// The receive area's store and line breaking, held against plain QString
// models under random edits.

#include "receive/ReceiveLayout.h"
#include "receive/ReceiveText.h"
#include "receive/TextBoundaries.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTime>

using namespace Qt::StringLiterals;

namespace {
using Line = ReceiveLayout::Line;

// Line breaking written out plainly over a whole QString, for comparison.
QList<Line> naiveLines(const QString &t, int columns) {
    // Each turn of the outer loop builds one line from pos and ends it in one of three ways: at a
    // terminator, at a wrap, or at the end of the text. "ab\n" gives a line with end 2 and next 3,
    // then an empty last line at 3, because text behind a terminator starts a line even when there
    // is none.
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
            // This is reached at once for an empty text, so the list holds at least one line and
            // callers may take its back().
            if (i >= n) {
                line.end = line.next = n;
                line.last = true;
                lines.append(line);
                return lines;
            }
            const char16_t c = t.at(i).unicode();
            if (c == u'\r' || c == u'\n') {
                // A "\r\n" counts as one terminator of two units, and a lone '\r' or '\n' as one
                // of one unit. The terminator lies between end and next, so it belongs to the line
                // but not to its visible characters.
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
                // A tab reaches to the next multiple of eight, so its width depends on the column
                // it starts in: 5 cells from column 3, but a full 8 from column 8.
                w = 8 - col % 8;
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && t.at(i + 1).isLowSurrogate()) {
                // A pair is measured as one code point and stepped over as two units, so no break
                // can fall between its halves. A surrogate without its partner goes through the
                // branch below as a single unit.
                w = ReceiveLayout::cellWidth(QChar::surrogateToUcs4(c, t.at(i + 1).unicode()));
                units = 2;
            } else {
                w = ReceiveLayout::cellWidth(c);
            }
            if (col + w > columns) {
                // By default the break falls before the character that does not fit. A blank that
                // does not fit stays at the end of the full line instead. Any other character
                // sends the break back to just behind the last blank: "ab cd" in 4 columns
                // overflows at 'd', where lastSpace is 2, so the line is "ab " and the next one
                // starts at 3.
                qsizetype b = i;
                // The first character of a line is taken even when it is wider than the line, such
                // as a two-cell character in one column. Without this b would equal pos and the
                // outer loop would not advance.
                if (i == pos)
                    b = i + units;
                else if (c == u' ' || c == u'\t')
                    b = i + 1;
                else if (lastSpace >= 0)
                    b = lastSpace + 1;
                // A wrap skips nothing, so end and next are the same and the blank at the break
                // counts as part of the line.
                line.end = line.next = b;
                // If the wrap took in the last character, this line is the last one and no empty
                // line follows, unlike after a terminator. "ab " in 2 columns is a single line
                // with end 3.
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

// Character and word boundaries written out plainly over a whole QString.
bool splitsModel(const QString &t, qsizetype pos) {
    // The two ends of the text split nothing, and turning them away here also keeps both t.at()
    // calls below in range.
    if (pos <= 0 || pos >= t.size())
        return false;
    return (t.at(pos - 1) == u'\r' && t.at(pos) == u'\n') ||
           (t.at(pos - 1).isHighSurrogate() && t.at(pos).isLowSurrogate());
}

// Sorts a character into one of four classes: 0 for blanks, 1 for word characters, 2 for other
// marks and 3 for line terminators. The word models below compare these numbers to find where a
// run ends, and treat 0 and 3 specially.
int wordClass(QChar c) {
    if (c == u' ' || c == u'\t')
        return 0;
    if (c == u'\r' || c == u'\n')
        return 3;
    // The condition is the whole chain of ors. Surrogates count as word characters, so both halves
    // of a pair share a class, no run ends between them, and an emoji next to letters is part of
    // their word.
    return c.isLetterOrNumber() || c == u'_' || c.isSurrogate() ? 1 : 2;
}

// Moves past the run of one class at pos and then past the blanks behind it, to where the next
// word begins. In "ab cd" the move from 0 passes "ab" and the blank and ends at 3.
qsizetype nextWordModel(const QString &t, qsizetype pos) {
    if (pos >= t.size())
        return t.size();
    // A terminator is a step of its own, and a "\r\n" is crossed whole: in "ab\r\ncd" the move
    // from 2 ends at 4. From the '\n' of a pair the step is a single unit.
    if (wordClass(t.at(pos)) == 3)
        return splitsModel(t, pos + 1) ? pos + 2 : pos + 1;
    const int first = wordClass(t.at(pos));
    // From within blanks there is no run to pass first, so only the rest of the blanks is skipped:
    // in "ab  cd" position 3 leads to 4.
    if (first != 0) {
        while (pos < t.size() && wordClass(t.at(pos)) == first)
            ++pos;
    }
    while (pos < t.size() && wordClass(t.at(pos)) == 0)
        ++pos;
    return pos;
}

// The mirror of nextWordModel: it goes back over blanks first and then over one run, which leaves
// it at the start of a word. In "ab cd" the move from 5 ends at 3, and from 3 it ends at 0.
qsizetype previousWordModel(const QString &t, qsizetype pos) {
    if (pos <= 0)
        return 0;
    // A terminator directly before pos is crossed alone, both units for a "\r\n", so position 4 in
    // "ab\r\ncd" leads to 2 and not on into "ab".
    if (wordClass(t.at(pos - 1)) == 3)
        return splitsModel(t, pos - 1) ? pos - 2 : pos - 1;
    while (pos > 0 && wordClass(t.at(pos - 1)) == 0)
        --pos;
    // A terminator met behind the blanks stops the move at the start of its line. In "a\n  b"
    // position 4 goes back over two blanks to 2 and stays there.
    if (pos > 0 && wordClass(t.at(pos - 1)) != 3) {
        const int k = wordClass(t.at(pos - 1));
        while (pos > 0 && wordClass(t.at(pos - 1)) == k)
            --pos;
    }
    return pos;
}

// Gives the run of equal class around pos as a half-open range. Blanks and marks form runs as
// well, so position 3 in "ab  cd" gives {2, 4}.
std::pair<qsizetype, qsizetype> wordAtModel(const QString &t, qsizetype pos) {
    if (t.isEmpty())
        return {pos, pos};
    // At the end of the text or on a terminator there is no run at pos itself, so the character
    // before it is used. Position 2 in "ab\r\ncd" stands on the '\r' and gives "ab", {0, 2}.
    if (pos >= t.size() || wordClass(t.at(pos)) == 3) {
        if (pos == 0)
            return {pos, pos};
        const qsizetype before = splitsModel(t, pos - 1) ? pos - 2 : pos - 1;
        // With a terminator on the other side too, pos is on an empty line and the range is empty:
        // position 2 in "a\n\nb" gives {2, 2}.
        if (wordClass(t.at(before)) == 3)
            return {pos, pos};
        pos = before;
    }
    const int k = wordClass(t.at(pos));
    qsizetype a = pos;
    qsizetype b = pos;
    while (a > 0 && wordClass(t.at(a - 1)) == k)
        --a;
    while (b < t.size() && wordClass(t.at(b)) == k)
        ++b;
    return {a, b};
}

// Mixes the characters where storage, widths and boundaries differ: blanks, tabs, both
// terminators, Latin-1, wide characters and U+FFFD. The length counts draws and not units, because
// an emoji adds two units, so the result may be longer than asked for.
QString randomText(QRandomGenerator &rng, int length) {
    static const char16_t alphabet[] = {u'a',      u'b',      u' ', u' ', u'\t',
                                        u'\r',     u'\n',     u'0', u'F', u'\u00e9',
                                        u'\u4e2d', u'\u6587', u'x', u'y', u'\ufffd'};
    QString s;
    for (int i = 0; i < length; ++i) {
        // bounded() leaves out its upper limit, so the one added here makes a draw one past the
        // table possible, and that draw stands for the emoji.
        const int k = rng.bounded(int(std::size(alphabet)) + 1);
        if (k == int(std::size(alphabet)))
            s += QString::fromUcs4(U"\U0001F600", 1); // a pair of surrogates
        else
            s += QChar(alphabet[k]);
    }
    return s;
}

// Gives exactly the asked number of characters, capital letters with about one blank in three.
// There are no terminators, so a long result is one paragraph with plenty of places to wrap.
QString longLatin1(QRandomGenerator &rng, int length) {
    QString s(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        s[i] = QChar(char16_t(rng.bounded(3) == 0 ? u' ' : u'A' + rng.bounded(26)));
    return s;
}

// The hex display's form of bytes, written out plainly.
QString hexForm(const QByteArray &bytes, bool withLeadingBlank) {
    // Each byte becomes a blank and two capital digits, and without the leading blank the first
    // character is dropped. The bytes 0A FF give " 0A FF" or "0A FF", which is 3n or 3n - 1
    // characters for n bytes. No bytes give an empty string in both forms.
    QString s;
    for (const char b : bytes)
        s += u' ' + QStringLiteral("%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0')).toUpper();
    return withLeadingBlank ? s : s.mid(1);
}

// A piece's characters from its stored form, as a search would read them.
QString pieceText(const ReceiveText::Piece &p) {
    if (!p.hex) {
        // UTF-8, where a lone surrogate is the three-byte form of its value
        // and 0xFF stands for U+FFFD.
        QString s;
        for (qsizetype i = 0; i < p.bytes.size();) {
            const auto b = uchar(p.bytes[i]);
            // This test must come before the length is worked out, since 0xFF would otherwise be
            // read as the lead of a four-byte form. The byte does not occur in UTF-8, so the mark
            // cannot be mistaken for part of a character.
            if (b == 0xFF) {
                s += QChar(QChar::ReplacementCharacter);
                ++i;
                continue;
            }
            // The lead byte tells the length, and the shifted mask keeps just its value bits. For
            // E4 B8 AD n is 3 and the mask 0x0F, so c goes from 4 to 0x138 and then to 0x4E2D.
            const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            char32_t c = n == 1 ? b : b & (0x7F >> n);
            for (int k = 1; k < n; ++k)
                c = (c << 6) | (uchar(p.bytes[i + k]) & 0x3F);
            // Values above the 16-bit range become a pair of surrogates. The others, a lone
            // surrogate among them, are added as the one unit they are.
            if (c >= 0x10000)
                s += QString::fromUcs4(&c, 1);
            else
                s += QChar(char16_t(c));
            i += n;
        }
        return s;
    }
    // A hex piece may begin or end inside the three characters of a byte, so the bytes are written
    // out in full and the piece's window is cut from that. With bytes 0A FF, head 1 and length 5
    // the piece reads "0A FF".
    return hexForm(p.bytes.toByteArray(), true).mid(p.head, p.length);
}

// One row of words_data.
struct WordsCase {
    QString text{};
    int pos = 0;
    int next = 0;
    int previous = 0;
    int start = 0;
    int end = 0;
};

// The values must be streamed in the order in which words_data adds its columns. The five numbers
// share one type, so a swapped pair would pass unnoticed by the type check of the table.
void addWordsRow(const char *name, const WordsCase &c) {
    QTest::newRow(name) << c.text << c.pos << c.next << c.previous << c.start << c.end;
}
} // namespace

// The random tests share one pattern: each edit goes to a ReceiveText and to a QString model, and
// then sizes and reads are compared. The functions ending in _data fill the table from which the
// test of the same name fetches one row per run.
class tst_ReceiveText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before the test functions. The seed comes from the clock unless the environment sets
    // it, and it is logged either way, so a failing run can be played again with the same edits.
    void initTestCase() {
        m_seed = quint32(QDateTime::currentMSecsSinceEpoch());
        if (qEnvironmentVariableIsSet("KELVORA_SEED"))
            m_seed = quint32(qEnvironmentVariableIntValue("KELVORA_SEED"));
        qInfo("seed %u (set KELVORA_SEED to repeat)", m_seed);
    }

    // Of ten operations three append strings, two append Latin-1 bytes, two insert, two remove
    // anywhere and one trims an end. The checks follow each step, so a failure points at the edit
    // that caused it.
    void editsMatchQString() {
        QRandomGenerator rng(m_seed);
        for (int round = 0; round < 25; ++round) {
            ReceiveText text;
            QString model;
            for (int step = 0; step < 300; ++step) {
                const int op = rng.bounded(10);
                if (op < 3) {
                    // One append in four is a run of up to 39999 Latin-1 characters, the others
                    // are short mixtures, so long uniform stretches and small mixed ones come to
                    // lie next to each other.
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
                    // The added one lets pos be the size of the text, so an insertion at the very
                    // end is tried as well.
                    const qsizetype pos = rng.bounded(int(model.size()) + 1);
                    const QString s = rng.bounded(8) == 0 ? longLatin1(rng, 20000)
                                                          : randomText(rng, rng.bounded(20));
                    text.insert(pos, s);
                    model.insert(pos, s);
                } else if (op < 9) {
                    const qsizetype pos = rng.bounded(int(model.size()) + 1);
                    // The count runs from nothing up to the rest of the text, so empty removals
                    // and ones that clear everything behind pos are both among the cases.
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
                // Comparing the whole text costs time in proportion to its length, so it is done
                // every 25 steps and after the last one. The size and the probes below are checked
                // at every step.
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
                // An empty text has no character to ask for, so the probes are skipped then.
                for (int probe = 0; probe < 5 && !model.isEmpty(); ++probe) {
                    const qsizetype pos = rng.bounded(int(model.size()));
                    QCOMPARE(QChar(text.at(pos)), model.at(pos));
                    const qsizetype len = rng.bounded(int(model.size() - pos) + 1);
                    QCOMPARE(text.mid(pos, len), model.mid(pos, len));
                    // Paragraph starts and terminators.
                    const qsizetype cr = model.indexOf(u'\r', pos);
                    const qsizetype lf = model.indexOf(u'\n', pos);
                    // The expected answer is the nearer of the next '\r' and the next '\n', or the
                    // size of the text when there is neither. A "\r\n" is reported at its '\r',
                    // unless pos is already on the '\n'.
                    const qsizetype t =
                        std::min(cr < 0 ? model.size() : cr, lf < 0 ? model.size() : lf);
                    QCOMPARE(text.nextTerminator(pos), t);
                    qsizetype p = pos;
                    if (p > 0 && model.at(p) == u'\n' && model.at(p - 1) == u'\r')
                        --p; // inside a "\r\n": the paragraph the pair ends
                    // The paragraph starts one behind the nearest terminator before p, and with
                    // none the -1 from lastIndexOf gives 0. Zero must be kept out, because a start
                    // of -1 makes lastIndexOf search from the end of the string. In "ab\r\ncd"
                    // position 3 first steps back to 2 and then gives 0, while position 4 gives 4.
                    if (p > 0)
                        p = std::max(model.lastIndexOf(u'\r', p - 1),
                                     model.lastIndexOf(u'\n', p - 1)) +
                            1;
                    QCOMPARE(text.paragraphStart(pos), p);
                }
            }
        }
    }

    // The 3,000,000 characters may take at most 3,060,000 bytes, two percent over a byte each.
    // Held as UTF-16 they would take twice their number and fail.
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

    // Bytes that are not text, decoded as the text display decodes them,
    // cost a byte a byte, and U+FFFD comes back where they were.
    void binaryTextCostsAByteAByte_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("random bytes") << 0;
        QTest::newRow("all FF") << 1;
        QTest::newRow("random bytes beyond ASCII") << 2;
    }

    void binaryTextCostsAByteAByte() {
        QFETCH(int, kind);
        QRandomGenerator rng(m_seed + 11);
        ReceiveText text;
        QString model;
        qsizetype received = 0;
        for (int burst = 0; burst < 2000; ++burst) {
            // The burst starts out as all 0xFF, which is what kind 1 needs, and the other kinds
            // overwrite every byte.
            QByteArray bytes(1024, '\xFF');
            if (kind != 1) {
                for (char &b : bytes)
                    b = char(kind == 0 ? rng.bounded(256) : 0x80 + rng.bounded(128));
            }
            // Each burst is decoded on its own, and bytes that form no valid UTF-8 become U+FFFD.
            // That character takes three bytes in plain UTF-8, which is far past the limit of 1.2
            // below for a text made up of it.
            const QString decoded = QString::fromUtf8(bytes);
            text.append(decoded);
            // Only the first 20 bursts go into the model, enough to compare the characters, while
            // all 2000 count towards the memory limit.
            if (burst < 20)
                model += decoded;
            received += bytes.size();
        }
        QVERIFY2(double(text.bytesUsed()) <= 1.2 * double(received),
                 qPrintable(QString::number(double(text.bytesUsed()) / double(received))));
        QCOMPARE(text.mid(0, model.size()), model);
    }

    // Stamped frame lines kept as records, with long frames past a record
    // and past a piece, hex and text between them and edits inside, against
    // a plain string: the text, its line breaks and every read.
    void frameLinesMatchPlainString() {
        using Records = ReceiveFrameRecords;
        QRandomGenerator rng(m_seed + 13);
        ReceiveText store;
        QString model;
        // This is ten seconds before midnight, as a day has 86,400,000 ms.
        qint32 ms = 86'390'000; // the day turns on the way
        const auto stampOf = [](qint32 t) {
            t %= 86'400'000;
            return QTime::fromMSecsSinceStartOfDay(t).toString(u"[HH:mm:ss.zzz] "_s);
        };
        for (int step = 0; step < 3000; ++step) {
            const int op = rng.bounded(20);
            // One size in eight goes up to 8999 bytes and the rest stay below 40, so short frames
            // alternate with ones that do not fit the usual size.
            const int size = rng.bounded(8) == 0 ? rng.bounded(1, 9000) : rng.bounded(1, 40);
            QByteArray bytes(size, Qt::Uninitialized);
            for (char &c : bytes)
                c = char(rng.bounded(256));
            if (op < 10) {
                ReceiveText::FrameLine line;
                // The direction bits are masked out of the random flags, and then one of three
                // equally likely cases is set: sent, received or neither. The two directions
                // therefore never appear together.
                line.flags =
                    quint8(rng.bounded(1, 16)) & ~quint8(Records::Received | Records::Sent);
                line.flags |= rng.bounded(3) == 0 ? Records::Sent
                              : rng.bounded(2)    ? Records::Received
                                                  : 0;
                // With no direction drawn the mask may leave nothing, and then the line gets a
                // stamp, so each frame line appended here carries at least one flag.
                if (line.flags == 0)
                    line.flags = Records::Stamp;
                // The clock moves on by less than 40 ms in most steps and by up to 100 seconds in
                // the others. Even 3000 of the largest steps add 300 million, so the sum stays
                // well inside a qint32.
                ms += rng.bounded(3) == 0 ? rng.bounded(100000) : rng.bounded(40);
                line.msOfDay = ms % 86'400'000;
                store.appendFrameLine(line, bytes);
                // The model spells out the order in which a frame line shows its parts: line feed,
                // stamp, direction and then the bytes, with no blank before the first one.
                if (line.flags & Records::NewLine)
                    model += u'\n';
                if (line.flags & Records::Stamp)
                    model += stampOf(line.msOfDay);
                if (line.flags & Records::Sent)
                    model += u"TX "_s;
                else if (line.flags & Records::Received)
                    model += u"RX "_s;
                model += hexForm(bytes, false);
            } else if (op < 15) {
                // More bytes for a line are shown with a blank before each, the first included.
                // The call comes after any of the other operations, even on an empty store, and
                // the same characters are expected.
                store.extendFrameLine(bytes);
                model += hexForm(bytes, true);
            } else if (op < 16) {
                store.appendHex(bytes, true);
                model += hexForm(bytes, true);
            } else if (op < 17) {
                store.append(u"ok\n"_s);
                model += u"ok\n"_s;
            } else if (op < 18 && !model.isEmpty()) {
                const qsizetype pos = rng.bounded(int(model.size()));
                store.insert(pos, u"é\n"_s);
                model.insert(pos, u"é\n"_s);
            } else if (!model.isEmpty()) {
                const qsizetype pos = rng.bounded(int(model.size()));
                // The count may reach past the end of the text. QString removes what there is, and
                // the store is held to the same.
                const qsizetype n = rng.bounded(1, 30);
                store.remove(pos, n);
                model.remove(pos, n);
            }
            QCOMPARE(store.size(), model.size());
        }
        const QString got = store.toString();
        // Finds the first place where the two differ, so that a failure shows 60 characters around
        // it and not two very long strings.
        qsizetype differ = 0;
        while (differ < std::min(got.size(), model.size()) && got[differ] == model[differ])
            ++differ;
        QVERIFY2(got == model, qPrintable(u"from %1: %2 | %3"_s.arg(differ).arg(
                                   got.mid(differ - 20, 60), model.mid(differ - 20, 60))));
        for (int k = 0; k < 3000; ++k) {
            const qsizetype pos = rng.bounded(int(model.size()) + 1);
            const qsizetype n = rng.bounded(200);
            QCOMPARE(store.mid(pos, n), model.mid(pos, n));
            // Looking for '\n' alone is enough here, because no '\r' enters this model: its text
            // comes from hex digits, stamps, direction marks and the two short strings above.
            qsizetype next = model.indexOf(u'\n', pos);
            QCOMPARE(store.nextTerminator(pos), next < 0 ? model.size() : next);
            QCOMPARE(store.paragraphStart(pos),
                     pos == 0 ? 0 : model.lastIndexOf(u'\n', pos - 1) + 1);
        }
    }

    // Hex bytes and text pieces against a plain string: appends of both
    // kinds, edits inside a hex piece and across pieces, removals, reads.
    void piecesMatchPlainString_data() {
        // The two limits set which seams a row reaches: bursts of at most 4 bytes against text of
        // at most 8 draws, or bursts of up to one and a half times kHexChunkBytes, which have to
        // run on into another piece.
        QTest::addColumn<int>("maxHexBurst");
        QTest::addColumn<int>("maxText");
        QTest::newRow("byte bursts, short typing") << 4 << 8;
        QTest::newRow("bursts across hex pieces, long text")
            << int(3 * ReceiveText::kHexChunkBytes / 2) << 30000;
        QTest::newRow("mid-size bursts, text beyond ASCII") << 5000 << 200;
    }

    void piecesMatchPlainString() {
        QFETCH(int, maxHexBurst);
        QFETCH(int, maxText);
        QRandomGenerator rng(m_seed + 7);
        for (int round = 0; round < 8; ++round) {
            ReceiveText store;
            QString model;
            for (int step = 0; step < 200; ++step) {
                const int op = rng.bounded(10);
                if (op < 4) {
                    QByteArray b(rng.bounded(maxHexBurst) + 1, Qt::Uninitialized);
                    for (char &c : b)
                        c = char(rng.bounded(256));
                    // One burst in four comes without a blank in front, so its first digit stands
                    // directly against whatever the text ended with.
                    const bool blank = rng.bounded(4) != 0;
                    store.appendHex(b, blank);
                    model += hexForm(b, blank);
                } else if (op < 5) {
                    const QString t = randomText(rng, rng.bounded(maxText) + 1);
                    store.append(t);
                    model += t;
                } else if (op < 7) {
                    const qsizetype pos = rng.bounded(int(model.size()) + 1);
                    const QString t = randomText(rng, rng.bounded(std::min(maxText, 40)) + 1);
                    store.insert(pos, t);
                    model.insert(pos, t);
                } else if (op < 9) {
                    const qsizetype pos = rng.bounded(int(model.size()) + 1);
                    // A byte shows as three characters, so this limit lets a removal take about as
                    // much as the largest burst adds.
                    const qsizetype n = rng.bounded(
                        int(std::min<qsizetype>(model.size() - pos, 3 * maxHexBurst)) + 1);
                    store.remove(pos, n);
                    model.remove(pos, n);
                } else {
                    // Trims of up to 7 characters are seldom a multiple of three, so the front
                    // often comes to lie inside a byte's three characters and the first piece has
                    // to start partway through a byte.
                    const qsizetype n = rng.bounded(int(std::min<qsizetype>(model.size(), 7)) + 1);
                    store.remove(0, n);
                    model.remove(0, n);
                }
                QCOMPARE(store.size(), model.size());
                for (int probe = 0; probe < 4 && !model.isEmpty(); ++probe) {
                    const qsizetype pos = rng.bounded(int(model.size()));
                    QCOMPARE(QChar(store.at(pos)), model.at(pos));
                    const qsizetype len =
                        rng.bounded(int(std::min<qsizetype>(model.size() - pos, 5000)) + 1);
                    QCOMPARE(store.mid(pos, len), model.mid(pos, len));
                }
                qsizetype lead = 0;
                while (lead < model.size() && model.at(lead) == u' ')
                    ++lead;
                QCOMPARE(store.leadingSpaces(), lead);
                qsizetype trail = 0;
                while (trail < model.size() && model.at(model.size() - 1 - trail) == u' ')
                    ++trail;
                QCOMPARE(store.trailingSpaces(), trail);
            }
            QCOMPARE(store.toString(), model);
            // The pieces, walked as a search would, give the same characters.
            QString walked;
            qsizetype next = 0;
            // The pieces have to follow one another without a gap or an overlap. One that does not
            // start where the last ended is left out of walked, so the comparison below fails.
            store.forEachPiece(0, [&](const ReceiveText::Piece &p) {
                if (p.start != next)
                    return false;
                walked += pieceText(p);
                next = p.start + p.length;
                return true;
            });
            QCOMPARE(walked, model);
        }
    }

    // Copies share the table of pieces in blocks: with thousands of pieces,
    // copies taken along the way stay as they were while the original is
    // appended to, edited inside and trimmed at the front, and the original
    // follows its model.
    void copiesKeepTheirPieces() {
        QRandomGenerator rng(m_seed + 11);
        ReceiveText store;
        QString model;
        // Each frame is a text append followed by a hex append, so the two kinds alternate and the
        // table of pieces grows quickly with little text.
        const auto appendFrame = [&] {
            const QString stamp = u"[12:00:%1] "_s.arg(rng.bounded(60));
            QByteArray b(rng.bounded(1, 30), Qt::Uninitialized);
            for (char &c : b)
                c = char(rng.bounded(256));
            store.append(stamp);
            store.appendHex(b, false);
            model += stamp + hexForm(b, false);
        };
        for (int i = 0; i < 3000; ++i) // pieces for several blocks
            appendFrame();
        std::vector<std::pair<ReceiveText, QString>> copies;
        for (int step = 0; step < 300; ++step) {
            // Ten copies are taken, at steps 0, 30 and so on up to 270, each with the model as it
            // was at that moment.
            if (step % 30 == 0)
                copies.emplace_back(store, model);
            const int op = rng.bounded(4);
            if (op == 0) {
                // The count is drawn once, when the loop starts, and then runs down, so up to 199
                // frames are added in one step.
                for (int k = rng.bounded(1, 200); k > 0; --k)
                    appendFrame();
            } else if (op == 1) {
                const qsizetype pos = rng.bounded(int(model.size()) + 1);
                const QString t = randomText(rng, rng.bounded(1, 20));
                store.insert(pos, t);
                model.insert(pos, t);
            } else if (op == 2) {
                const qsizetype pos = rng.bounded(int(model.size()) + 1);
                const qsizetype n =
                    rng.bounded(int(std::min<qsizetype>(model.size() - pos, 5000)) + 1);
                store.remove(pos, n);
                model.remove(pos, n);
            } else {
                const qsizetype n = rng.bounded(int(std::min<qsizetype>(model.size(), 3000)) + 1);
                store.remove(0, n);
                model.remove(0, n);
            }
            QCOMPARE(store.size(), model.size());
            const qsizetype pos = rng.bounded(int(model.size()) + 1);
            QCOMPARE(store.mid(pos, 300), model.mid(pos, 300));
        }
        QCOMPARE(store.toString(), model);
        // The copies are read only after all the edits to the original. A block changed while a
        // copy still shared it would show here as text that no longer matches.
        for (const auto &[copy, text] : copies) {
            QCOMPARE(copy.toString(), text);
            for (int probe = 0; probe < 50; ++probe) {
                const qsizetype pos = rng.bounded(int(text.size()) + 1);
                QCOMPARE(copy.mid(pos, 200), text.mid(pos, 200));
            }
        }
    }

    // The hex display's bytes cost a byte each, not the three characters.
    void hexPiecesCostAByteAByte() {
        ReceiveText store;
        const QByteArray burst(4096, '\x5a');
        for (int i = 0; i < 1024; ++i)
            store.appendHex(burst);
        // Exactly three characters a byte means that appendHex without its second argument puts a
        // blank before the first byte of a burst too. Of the 4,194,304 bytes stored, the limit
        // below allows one percent on top.
        QCOMPARE(store.size(), 3 * 4096 * 1024);
        QVERIFY2(store.bytesUsed() < 4096 * 1024 + 4096 * 1024 / 100,
                 qPrintable(QString::number(store.bytesUsed())));
    }

    // Lines through hex pieces, which the layout leaps over a line at a time
    // in whole pairs, break where plain breaking of the characters breaks.
    void hexLinesMatchPlainBreaking_data() {
        QTest::addColumn<int>("columns");
        // The widths fall differently on the three characters of a byte. In 80 columns 27 bytes
        // fit, since 26 * 3 + 2 is 80 and the last blank stays on the line. In 79 the 27th loses
        // its second digit, so the line breaks behind 26. In 1 column even the two digits of a
        // byte part.
        QTest::newRow("80 columns") << 80;
        QTest::newRow("79 columns") << 79;
        QTest::newRow("78 columns") << 78;
        QTest::newRow("5 columns") << 5;
        QTest::newRow("2 columns") << 2;
        QTest::newRow("1 column") << 1;
    }

    void hexLinesMatchPlainBreaking() {
        QFETCH(int, columns);
        QRandomGenerator rng(m_seed + 11);
        ReceiveText store;
        QString model;
        // The layout is made over an empty store and is not told of the appends that follow, since
        // it is first asked about a line after the text is complete. The one edit made after that
        // is reported with textInserted.
        ReceiveLayout layout(store);
        layout.setColumns(columns);
        auto addHex = [&](qsizetype n, bool blank) {
            QByteArray b(n, Qt::Uninitialized);
            for (char &c : b)
                c = char(rng.bounded(256));
            store.appendHex(b, blank);
            model += hexForm(b, blank);
        };
        addHex(3 * ReceiveText::kHexChunkBytes / 2, false);
        store.append(u"ab\tc\r\n"_s);
        model += u"ab\tc\r\n"_s;
        addHex(ReceiveText::kHexChunkBytes + 17, true);
        // A third of the way in lies inside the first run of hex, so the insertion splits that run
        // and the text behind it goes on from the middle of a line.
        const qsizetype at = model.size() / 3 + 1;
        store.insert(at, u"typed "_s);
        model.insert(at, u"typed "_s);
        addHex(5000, true);
        // A stamped frame long enough to go on through records and pieces.
        {
            QByteArray b(70000, Qt::Uninitialized);
            for (char &c : b)
                c = char(rng.bounded(256));
            ReceiveText::FrameLine line;
            line.flags = ReceiveFrameRecords::NewLine | ReceiveFrameRecords::Stamp;
            line.msOfDay = 3'600'000;
            // The frame arrives as 30000 bytes and then 40000 more. extendFrameLine puts a blank
            // before its first byte, so the model can write all 70000 as one run.
            store.appendFrameLine(line, QByteArrayView(b).first(30000));
            store.extendFrameLine(QByteArrayView(b).sliced(30000));
            model += u"\n[01:00:00.000] "_s + hexForm(b, false);
        }

        const QList<Line> lines = naiveLines(model, columns);
        QList<qsizetype> starts;
        for (const Line &l : lines)
            starts.append(l.start);
        auto startOf = [&](qsizetype pos) {
            // The first start beyond pos is one past the line that holds pos. The list begins with
            // 0, so there is an entry to step back to for any pos from 0 up.
            const auto it = std::upper_bound(starts.begin(), starts.end(), pos);
            qsizetype s = *(it - 1);
            const Line &l = lines[it - starts.begin() - 1];
            if (pos == l.next && !l.last && !l.hardBreak)
                s = l.next;
            return s;
        };
        for (int probe = 0; probe < 200; ++probe) {
            const qsizetype pos = probe == 0 ? model.size() : rng.bounded(int(model.size()));
            QCOMPARE(layout.lineStartOf(pos), startOf(pos));
        }
        const qsizetype last = starts.back();
        // The starts before the last line are expected in rising order and without the last line's
        // own, which is why 40 entries are taken from 41 before the end of the list.
        const std::vector<qsizetype> before = layout.linesBefore(last, 40);
        QCOMPARE(QList<qsizetype>(before.begin(), before.end()),
                 starts.mid(starts.size() - 41, 40));
        // Typing behind the end leaves the lines before it where they were.
        store.append(u"x"_s);
        // The model has not grown yet, so its size is still the position where the character went
        // in. The store is changed first and the layout told afterwards.
        layout.textInserted(model.size(), 1);
        model += u'x';
        QCOMPARE(layout.lineStartOf(model.size()), naiveLines(model, columns).back().start);
    }

    // One endless line, as a device at the wrong baud rate sends: the line
    // that holds any position is found from a start near it, and is the line
    // a walk from the start finds.
    void longLineIndexedAsItArrives_data() {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<int>("columns");
        QTest::newRow("words, 80 columns") << u"lorem ipsum dolor sit amet "_s << 80;
        QTest::newRow("no blanks, 80 columns") << u"0123456789abcdef"_s << 80;
        QTest::newRow("wide characters, 33 columns") << u"中文字符 和 ASCII "_s << 33;
    }
    void longLineIndexedAsItArrives() {
        QFETCH(QString, piece);
        QFETCH(int, columns);
        ReceiveText store;
        ReceiveLayout layout(store);
        layout.setColumns(columns);
        QString burst;
        while (burst.size() < 4096)
            burst += piece;
        while (store.size() < 4 * 1024 * 1024) {
            // The position is taken before the append, because textInserted needs the place where
            // the burst begins and not the new end.
            const qsizetype pos = store.size();
            store.append(burst);
            layout.textInserted(pos, burst.size());
        }
        // The walk may cover kIndexedAhead characters and two stretches between checkpoints, each
        // line counted as a little more than its columns to leave room for a blank kept at a wrap.
        // The limit does not depend on the length of the text.
        const qsizetype near =
            ReceiveLayout::kIndexedAhead + 2 * ReceiveLayout::kCheckpointLines * (columns + 3);
        // This layout is made after all the text is in and hears of no insertion, so its answers
        // do not rest on anything recorded while the bursts arrived.
        ReceiveLayout walked(store);
        walked.setColumns(columns);
        for (const qsizetype pos :
             {store.size(), store.size() / 2 + 7, store.size() / 3, qsizetype(5)}) {
            // walkBase is asked before lineStartOf, so for the first position the distance shows
            // what the arriving text alone left behind.
            QVERIFY2(pos - layout.walkBase(pos) <= near,
                     qPrintable(u"%1 walks from %2"_s.arg(pos).arg(layout.walkBase(pos))));
            QCOMPARE(layout.lineStartOf(pos), walked.lineStartOf(pos));
        }
    }

    void lineAtMatchesPlainBreaking_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        // In 10 columns "01 02 03 " leaves one cell, which takes the '0' of the next pair but not
        // its '4', so the break goes back to behind the blank. In 9 columns the same nine
        // characters fill the line exactly, and both rows break at 9.
        QTest::newRow("hex pairs 10 cols") << QStringLiteral("01 02 03 04 05 06 07") << 10;
        QTest::newRow("hex pairs 9 cols") << QStringLiteral("01 02 03 04 05 06 07") << 9;
        QTest::newRow("no blank") << QStringLiteral("abcdefghijklmnopqrstuvwxyz") << 7;
        // The second tab starts in column 9 and would reach 16, beyond the 12 columns. As a blank
        // it still stays on the line, so the second line begins with 'c'.
        QTest::newRow("tab stops") << QStringLiteral("a\tb\tc\td") << 12;
        // After "abc" one cell is left and the wide character needs two, so the first line ends a
        // cell short. The two wide characters then fill the second line.
        QTest::newRow("wide at edge") << QStringLiteral("abc\u4e2d\u6587def") << 4;
        // The terminator directly follows a full line and needs no cell of its own, so it ends
        // that line and does not produce an empty one.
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
            // The walk goes on from the store's own answer, so each line is asked for where the
            // layout said the one before it ended.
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
            // Narrow widths from 3 to 32 columns give many lines from little text, so a small edit
            // can move a long row of line starts.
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
                    // The store is changed first and the layout is then told of the same place and
                    // length. Each edit in this test is followed by such a call, since the layout
                    // cannot otherwise know that recorded starts have moved.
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
                        // linesBefore is given the start of a line, so the random position goes
                        // through lineStartOf first.
                        layout.linesBefore(layout.lineStartOf(pos), 1 + rng.bounded(300));
                    }
                }
                // Breaking the whole model again is slow, so the comparison comes every tenth
                // step. Edits and queries pile up in between, and a stale checkpoint from any of
                // them can still show.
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
                // Near the top there may be fewer than count lines, and then all of them are
                // expected. For the first line the list is empty.
                for (int k = std::max(0, li - count); k < li; ++k)
                    want.push_back(lines[k].start);
                QCOMPARE(layout.linesBefore(lines[li].start, count), want);
            }
        }
    }

    void characterBoundaries_data() {
        QTest::addColumn<QString>("text");
        // The list names each position where a character may begin, and also the end of the text.
        // In "\r\r\n" the first '\r' stands alone, so 1 is in the list, but 2 lies inside the pair
        // and is not.
        QTest::addColumn<QList<qsizetype>>("boundaries");
        using B = QList<qsizetype>;
        QTest::newRow("a CR LF b") << QStringLiteral("a\r\nb") << B{0, 1, 3, 4};
        QTest::newRow("a CR b") << QStringLiteral("a\rb") << B{0, 1, 2, 3};
        QTest::newRow("LF CR") << QStringLiteral("\n\r") << B{0, 1, 2};
        QTest::newRow("CR CR LF") << QStringLiteral("\r\r\n") << B{0, 1, 3};
        QTest::newRow("emoji between letters")
            << QString::fromUcs4(U"a\U0001F600b", 3) << B{0, 1, 3, 4};
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + u'a' << B{0, 1, 2};
        QTest::newRow("lone low surrogate") << u'a' + QString(QChar(0xDE00)) << B{0, 1, 2};
    }

    void characterBoundaries() {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, boundaries);
        ReceiveText store;
        store.append(text);
        for (qsizetype pos = 0; pos <= text.size(); ++pos) {
            // The last boundary at or before pos is the start of its character. In "a\r\nb"
            // position 2 lies inside the pair: its start is 1, the next character is at 3 and the
            // previous one at 1.
            const qsizetype at =
                *std::prev(std::upper_bound(boundaries.begin(), boundaries.end(), pos));
            QCOMPARE(TextBoundaries::characterStart(store, pos), at);
            const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), pos);
            QCOMPARE(TextBoundaries::nextCharacter(store, pos),
                     after == boundaries.end() ? text.size() : *after);
            // lower_bound also passes over a boundary equal to pos, so the previous character is
            // found strictly before it. Stepping back from 0 stays at 0.
            const auto before = std::lower_bound(boundaries.begin(), boundaries.end(), pos);
            QCOMPARE(TextBoundaries::previousCharacter(store, pos),
                     before == boundaries.begin() ? 0 : *std::prev(before));
        }
        // Positions outside the text are brought to its nearer end.
        QCOMPARE(TextBoundaries::characterStart(store, -3), 0);
        QCOMPARE(TextBoundaries::characterStart(store, text.size() + 3), text.size());
    }

    void words_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        addWordsRow("ab cd, 0", {.text = QStringLiteral("ab cd"),
                                 .pos = 0,
                                 .next = 3,
                                 .previous = 0,
                                 .start = 0,
                                 .end = 2});
        addWordsRow("ab cd, 5", {.text = QStringLiteral("ab cd"),
                                 .pos = 5,
                                 .next = 5,
                                 .previous = 3,
                                 .start = 3,
                                 .end = 5});
        addWordsRow("ab  cd, in the blanks", {.text = QStringLiteral("ab  cd"),
                                              .pos = 3,
                                              .next = 4,
                                              .previous = 0,
                                              .start = 2,
                                              .end = 4});
        addWordsRow("01 AB 0F, 4", {.text = QStringLiteral("01 AB 0F"),
                                    .pos = 4,
                                    .next = 6,
                                    .previous = 3,
                                    .start = 3,
                                    .end = 5});
        // Different marks share one class, so ".," is a single run from 1 to 3 and not two.
        addWordsRow("a.,b, marks", {.text = QStringLiteral("a.,b"),
                                    .pos = 1,
                                    .next = 3,
                                    .previous = 0,
                                    .start = 1,
                                    .end = 3});
        addWordsRow("foo_bar1 is one word", {.text = QStringLiteral("foo_bar1 x"),
                                             .pos = 2,
                                             .next = 9,
                                             .previous = 0,
                                             .start = 0,
                                             .end = 8});
        // On the '\r' the move forward crosses both units of the terminator to 4, while the word
        // at that place is the one before it, "ab".
        addWordsRow("ab CR LF cd, at CR", {.text = QStringLiteral("ab\r\ncd"),
                                           .pos = 2,
                                           .next = 4,
                                           .previous = 0,
                                           .start = 0,
                                           .end = 2});
        addWordsRow("ab CR LF cd, behind LF", {.text = QStringLiteral("ab\r\ncd"),
                                               .pos = 4,
                                               .next = 6,
                                               .previous = 2,
                                               .start = 4,
                                               .end = 6});
        addWordsRow("empty line", {.text = QStringLiteral("a\n\nb"),
                                   .pos = 2,
                                   .next = 3,
                                   .previous = 1,
                                   .start = 2,
                                   .end = 2});
        // Han characters are letters to QChar, so the two form one word like Latin letters do, and
        // the next word begins behind the blank at 3.
        addWordsRow("中文 ab", {.text = QStringLiteral("中文 ab"),
                                .pos = 0,
                                .next = 3,
                                .previous = 0,
                                .start = 0,
                                .end = 2});
    }

    void words() {
        QFETCH(QString, text);
        QFETCH(int, pos);
        ReceiveText store;
        store.append(text);
        // QTEST compares with the named column of the current row. The columns hold int, so the
        // positions are converted to that type first.
        QTEST(int(TextBoundaries::nextWord(store, pos)), "next");
        QTEST(int(TextBoundaries::previousWord(store, pos)), "previous");
        const auto [start, end] = TextBoundaries::wordAt(store, pos);
        QTEST(int(start), "start");
        QTEST(int(end), "end");
    }

    // Over chunk seams, Latin-1 and UTF-16 chunks alike.
    void boundariesMatchQString() {
        QRandomGenerator rng(m_seed + 2);
        for (int round = 0; round < 20; ++round) {
            ReceiveText store;
            QString model;
            // Several chunks' worth of text is needed for probes to fall near the seams. A '\r'
            // that ends one append and a '\n' that begins the next also form a pair, and the model
            // sees that as well.
            while (model.size() < 3 * ReceiveText::kChunkChars) {
                const QString s = rng.bounded(3) == 0 ? longLatin1(rng, rng.bounded(5000))
                                                      : randomText(rng, rng.bounded(200));
                store.append(s);
                model += s;
            }
            for (int probe = 0; probe < 400; ++probe) {
                const qsizetype pos = rng.bounded(int(model.size()) + 1);
                QCOMPARE(TextBoundaries::characterStart(store, pos),
                         splitsModel(model, pos) ? pos - 1 : pos);
                QCOMPARE(TextBoundaries::nextCharacter(store, pos), pos >= model.size() ? pos
                                                                    : splitsModel(model, pos + 1)
                                                                        ? pos + 2
                                                                        : pos + 1);
                QCOMPARE(TextBoundaries::previousCharacter(store, pos),
                         pos <= 0                      ? 0
                         : splitsModel(model, pos - 1) ? pos - 2
                                                       : pos - 1);
                // The model scans without a limit while the store's functions stop at kWordScan,
                // so the two agree only as long as runs are short. The frequent blanks and
                // terminators in the generated text see to that.
                QCOMPARE(TextBoundaries::nextWord(store, pos), nextWordModel(model, pos));
                QCOMPARE(TextBoundaries::previousWord(store, pos), previousWordModel(model, pos));
                QCOMPARE(TextBoundaries::wordAt(store, pos), wordAtModel(model, pos));
            }
        }
    }

    // A run longer than the scan ends the move at the scan's edge.
    void wordScanIsBounded() {
        ReceiveText store;
        store.appendLatin1(QByteArray(3 * TextBoundaries::kWordScan, 'A'));
        QCOMPARE(TextBoundaries::nextWord(store, 0), TextBoundaries::kWordScan);
        QCOMPARE(TextBoundaries::previousWord(store, store.size()),
                 store.size() - TextBoundaries::kWordScan);
        // The middle is one and a half scans from either end, so both edges of the word come from
        // the scan's limit and not from the end of the text.
        const qsizetype mid = store.size() / 2;
        QCOMPARE(TextBoundaries::wordAt(store, mid),
                 std::make_pair(mid - TextBoundaries::kWordScan, mid + TextBoundaries::kWordScan));
    }

    void cellWidths_data() {
        QTest::addColumn<uint>("ch");
        QTest::addColumn<int>("cells");
        QTest::newRow("A") << uint('A') << 1;
        QTest::newRow("e acute") << 0xE9u << 1;
        QTest::newRow("zhong") << 0x4E2Du << 2;
        QTest::newRow("hangul") << 0xAC00u << 2;
        QTest::newRow("fullwidth A") << 0xFF21u << 2;
        // The halfwidth forms take one cell although they sit in the same block as the fullwidth
        // ones, so a width rule for the block as a whole would fail here.
        QTest::newRow("halfwidth katakana") << 0xFF71u << 1;
        QTest::newRow("emoji") << 0x1F600u << 2;
        QTest::newRow("cjk ext b") << 0x20000u << 2;
    }

    void cellWidths() {
        QFETCH(uint, ch);
        QFETCH(int, cells);
        QCOMPARE(ReceiveLayout::cellWidth(char32_t(ch)), cells);
    }

    void steps_data() {
        QTest::addColumn<QString>("chars");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("units");
        QTest::newRow("A at 0") << QStringLiteral("A") << 0 << 1 << 1;
        QTest::newRow("tab at 0") << QStringLiteral("\t") << 0 << 8 << 1;
        // Only the first character counts: the tab takes the 5 cells up to column 8, and the 'x'
        // behind it adds nothing to either number.
        QTest::newRow("tab at 3") << QStringLiteral("\tx") << 3 << 5 << 1;
        QTest::newRow("tab at 8") << QStringLiteral("\t") << 8 << 8 << 1;
        QTest::newRow("zhong") << QStringLiteral("中") << 5 << 2 << 1;
        QTest::newRow("emoji pair") << QString::fromUcs4(U"\U0001F600", 1) << 0 << 2 << 2;
        // A high surrogate with nothing behind it, or with a letter as in the next row, is one
        // cell and one unit, so the letter is left for a step of its own.
        QTest::newRow("high surrogate cut off") << QString(QChar(0xD83D)) << 0 << 1 << 1;
        QTest::newRow("high surrogate then a") << QString(QChar(0xD83D)) + u'a' << 0 << 1 << 1;
    }

    void steps() {
        QFETCH(QString, chars);
        QFETCH(int, column);
        const ReceiveLayout::Step step = ReceiveLayout::step(chars, column);
        QTEST(step.cells, "cells");
        QTEST(step.units, "units");
    }

private:
    // Set once in initTestCase. Each random test makes its own generator from it, so a test run
    // alone draws the same numbers as in a full run with that seed.
    quint32 m_seed = 0;
};

// The tests need no application object, so this main creates none. The class with Q_OBJECT is
// defined in a source file, and the generated moc code must therefore be included below it.
QTEST_APPLESS_MAIN(tst_ReceiveText)
#include "tst_receivetext.moc"
