// The receive handler and the clear handler, through real widgets and the
// recording serial control. The hex display rule is tested here and only here:
// a table of cases, and random texts and bursts against the rule applied byte
// by byte (the seed is printed so that a failure can be repeated,
// KELVORA_SEED=n). The window tests check only the wiring, the pty tests what
// the recording control cannot show.

#include "FakeSerialControl.h"
#include "MessageBoxCatcher.h"
#include "StderrCapture.h"
#include "receive/ReceiveArea.h"
#include "receive/ReceiveDisplay.h"
#include "receive/ReceiveHandlers.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Feeds bytes to a fake serial control, calls the receive or clear handler by hand, and compares
// the area's text, the control's log and the bytes still waiting with what is expected. Nothing
// here connects the control's signal to the handler, so fed bytes wait until the test makes the
// call. The tables give fixed cases, while perByteRule is the slow, plain model that the handler
// must match for random starts and bursts. The fixture is built anew for each data row, with the
// port open, the hex option checked and an empty log.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (const int v : values)
        b.append(char(v));
    return b;
}

// Drops only the blank itself. QString::trimmed() would also take tabs, CR and LF, and the
// "line\r\n" row needs its line end kept. A text of blanks alone ends with a equal to b and gives
// an empty string.
QString trimSpaces(const QString &s) {
    qsizetype a = 0;
    qsizetype b = s.size();
    while (a < b && s.at(a) == u' ')
        ++a;
    while (b > a && s.at(b - 1) == u' ')
        --b;
    return s.mid(a, b - a);
}

// The rule as it reads, one byte at a time, over the whole text each time.
QString perByteRule(QString text, const QByteArray &burst) {
    // The trim runs before each byte, so the blank in front of a first pair goes when the second
    // comes: an empty text becomes " 01" after 01 and "01 AB" after AB. An empty burst skips the
    // loop, and the text keeps its outer blanks.
    for (const char b : burst) {
        // Without the cast a byte such as AB would be negative where char is signed, and would not
        // give two digits.
        QString pair = QString::number(uchar(b), 16).toUpper();
        if (pair.size() == 1)
            pair.prepend(u'0');
        text = trimSpaces(text) + u' ' + pair;
    }
    return text;
}

QString randomStart(QRandomGenerator &rng) {
    // Blanks are three of the ten pieces, so starts with blanks at the ends are frequent. Tab, CR
    // and LF are there because they look like space but must survive the trim.
    static const char16_t pieces[] = {u' ',  u' ', u' ', u'\t', u'\r',
                                      u'\n', u'a', u'Z', u'0',  u'中'};
    QString s;
    // A third of the starts are empty outright; the others have 0 to 11 characters.
    const int n = rng.bounded(3) == 0 ? 0 : rng.bounded(12);
    for (int i = 0; i < n; ++i)
        s += QChar(pieces[rng.bounded(int(std::size(pieces)))]);
    return s;
}

QByteArray randomBurst(QRandomGenerator &rng) {
    const int kind = rng.bounded(10);
    // One burst in ten is empty and three in ten are a single byte, the case that leaves a leading
    // blank on an empty area. The rest have 1 to 59 bytes, as the upper bound is exclusive.
    const int n = kind == 0 ? 0 : kind < 4 ? 1 : rng.bounded(1, 60);
    QByteArray b(n, Qt::Uninitialized);
    for (char &c : b)
        c = char(rng.bounded(256));
    return b;
}
} // namespace

class tst_ReceiveHandlers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_comm = new FakeSerialControl(this);
        m_frame = new QWidget;
        // Both buttons have the same parent, so Qt makes them exclusive: checking one unchecks the
        // other, which the tests rely on to switch modes.
        m_option1 = new QRadioButton(u"十六进制显示"_s, m_frame);
        m_option2 = new QRadioButton(u"文本方式显示"_s, m_frame);
        m_option1->setChecked(true);
        m_text1 = new ReceiveArea(m_frame);
        m_display = std::make_unique<ReceiveDisplay>(m_option1);
        m_handlers = std::make_unique<ReceiveHandlers>(*m_comm, *m_display, m_text1);
        m_comm->setPortOpen(true);
        // Opening the port is an operation on the control too; clearing the log here leaves a test
        // with only its own entries.
        m_comm->clearLog();
    }
    void cleanup() {
        // The handlers were built on references to the control and the display and a pointer to
        // the area, so they go before the objects they use. Deleting the frame also deletes both
        // buttons and the area, its children.
        m_handlers.reset();
        delete m_frame;
        delete m_comm;
    }

    // Every row: the area's text before, the display option, what arrives,
    // the area's text after.
    void shows_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QByteArray>("arriving");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty, 01 AB") << QString() << true << bytes({0x01, 0xAB}) << u"01 AB"_s;
        QTest::newRow("01 AB, 0F") << u"01 AB"_s << true << bytes({0x0F}) << u"01 AB 0F"_s;
        // A single byte on an empty area keeps the blank in front of its pair, since no later byte
        // comes to trim it. The next row starts from that text and loses the blank.
        QTest::newRow("empty, 01") << QString() << true << bytes({0x01}) << u" 01"_s;
        QTest::newRow(" 01, 02") << u" 01"_s << true << bytes({0x02}) << u"01 02"_s;
        QTest::newRow("empty, 00 0F 10 FF")
            << QString() << true << bytes({0x00, 0x0F, 0x10, 0xFF}) << u"00 0F 10 FF"_s;
        QTest::newRow("  ab  , 41") << u"  ab  "_s << true << bytes({0x41}) << u"ab 41"_s;
        QTest::newRow("text CR LF, 0A")
            << u"line\r\n"_s << true << bytes({0x0A}) << u"line\r\n 0A"_s;
        QTest::newRow("tabs and inner spaces kept")
            << u" \tx  y\t "_s << true << bytes({0x7E}) << u"\tx  y\t 7E"_s;
        // The blanks are trimmed to nothing and one new blank goes in front of the pair, so three
        // blanks become one. With two bytes, as in the next row, none is left.
        QTest::newRow("only spaces, 01") << u"   "_s << true << bytes({0x01}) << u" 01"_s;
        QTest::newRow("only spaces, 01 02")
            << u"   "_s << true << bytes({0x01, 0x02}) << u"01 02"_s;
        // With no bytes the area must not even be trimmed: both outer blanks stay.
        QTest::newRow("nothing waits, hex") << u" 01 "_s << true << QByteArray() << u" 01 "_s;
        // Text mode appends directly, with no separator and no trimming, even after hex pairs.
        QTest::newRow("01 AB, text hi") << u"01 AB"_s << false << "hi"_ba << u"01 ABhi"_s;
        QTest::newRow("AB, text C D") << u"AB"_s << false << "C D"_ba << u"ABC D"_s;
        QTest::newRow("text kept unchanged")
            << u"a  "_s << false << "  b\r\nc\r"_ba << u"a    b\r\nc\r"_s;
        QTest::newRow("text in UTF-8")
            << QString() << false << "\xe4\xb8\xad\xe6\x96\x87"_ba << u"中文"_s;
        // FF cannot occur in UTF-8, so it is shown as the replacement character U+FFFD.
        QTest::newRow("invalid UTF-8") << u"x"_s << false << "\xff"_ba << u"x\uFFFD"_s;
    }

    void shows() {
        QFETCH(QString, before);
        QFETCH(bool, hex);
        QFETCH(QByteArray, arriving);
        m_text1->setText(before);
        (hex ? m_option1 : m_option2)->setChecked(true);
        // With no bytes to feed, the Receive event is raised by itself, so the handler still takes
        // its receive path and finds nothing waiting.
        if (arriving.isEmpty())
            m_comm->raiseEvent(CommEventCode::Receive);
        else
            m_comm->feed(arriving);
        m_comm->clearLog();
        StderrCapture err;
        m_handlers->MSComm1_OnComm();
        QTEST(m_text1->text(), "after");
        QCOMPARE(err.programLines(), QStringList());
        QCOMPARE(m_comm->waiting(), QByteArray());
    }

    void operationsInOrder_data() {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QStringList>("log");
        // In the log "?" marks a read and "=" a write. The mode must be written before Input is
        // read, because it decides how the bytes are handed over; Input is read once.
        QTest::newRow("hex") << true
                             << QStringList{u"CommEvent?"_s, u"InputMode=1"_s, u"InBufferCount?"_s,
                                            u"Input?"_s};
        QTest::newRow("text") << false
                              << QStringList{u"CommEvent?"_s, u"InputMode=0"_s, u"InBufferCount?"_s,
                                             u"Input?"_s};
    }

    void operationsInOrder() {
        QFETCH(bool, hex);
        (hex ? m_option1 : m_option2)->setChecked(true);
        m_comm->feed("ab"_ba);
        m_comm->clearLog();
        m_handlers->MSComm1_OnComm();
        QTEST(m_comm->log(), "log");
    }

    void otherEventsTouchNothing_data() {
        QTest::addColumn<int>("code");
        QTest::newRow("0") << 0;
        QTest::newRow("1 (send)") << 1;
        QTest::newRow("3") << 3;
        QTest::newRow("1001 (break)") << 1001;
        QTest::newRow("1010") << 1010;
        QTest::newRow("-1") << -1;
    }

    void otherEventsTouchNothing() {
        QFETCH(int, code);
        m_text1->setText(u"  keep me  "_s);
        // The hex option is checked while the control is put in text mode, so a handler that set
        // the mode for a foreign event would change it and be noticed.
        m_comm->setInputMode(CommInputMode::Text);
        m_comm->feed("waiting"_ba);
        m_comm->clearLog();
        // Raised after the feed, so this code is the one the handler reads although bytes are
        // waiting.
        m_comm->raiseEvent(qint16(code));
        m_handlers->MSComm1_OnComm();
        QCOMPARE(m_comm->log(), QStringList{u"CommEvent?"_s});
        QCOMPARE(m_text1->text(), u"  keep me  "_s);
        QCOMPARE(m_comm->waiting(), "waiting"_ba);
        QCOMPARE(m_comm->InputMode(), CommInputMode::Text);
    }

    // Two bytes are counted and two more arrive between the count and the read of Input. One call
    // must show all four, so the count may not limit what is shown.
    void bytesBeyondTheCountAreShown() {
        m_comm->feed(bytes({0x01, 0x02}));
        m_comm->afterInBufferCountRead = [this] {
            m_comm->afterInBufferCountRead = nullptr;
            m_comm->feed(bytes({0x03, 0x04}));
        };
        m_handlers->MSComm1_OnComm();
        QCOMPARE(m_text1->text(), u"01 02 03 04"_s);
        QCOMPARE(m_comm->waiting(), QByteArray());
    }

    void fewerBytesThanTheCountShowWhatCame() {
        MessageBoxCatcher boxes;
        StderrCapture err;
        // The cap makes Input hand over one byte although three are counted. The first call shows
        // " 0A" and the other two stay waiting; with the cap lifted, the next event trims that
        // blank and gives "0A 0B 0C".
        m_comm->setInputCap(1);
        m_comm->feed(bytes({0x0A, 0x0B, 0x0C}));
        m_handlers->MSComm1_OnComm();
        QCOMPARE(m_text1->text(), u" 0A"_s);
        m_comm->setInputCap(-1);
        m_comm->raiseEvent(CommEventCode::Receive);
        m_handlers->MSComm1_OnComm();
        QCOMPARE(m_text1->text(), u"0A 0B 0C"_s);
        QCOMPARE(err.programLines(), QStringList());
        QCOMPARE(boxes.caught().size(), 0);
    }

    void optionSwitchBetweenBursts() {
        m_comm->feed(bytes({0x01, 0xAB}));
        m_handlers->MSComm1_OnComm();
        m_option2->setChecked(true);
        // Makes sure the two buttons really exclude each other, as the handler's display was given
        // only the first.
        QVERIFY(!m_option1->isChecked());
        m_comm->feed("hi"_ba);
        m_handlers->MSComm1_OnComm();
        QCOMPARE(m_text1->text(), u"01 ABhi"_s);
        m_option1->setChecked(true);
        m_comm->feed(bytes({0x0D}));
        m_handlers->MSComm1_OnComm();
        QCOMPARE(m_text1->text(), u"01 ABhi 0D"_s);
    }

    // The mode is set at the event, so bytes that came before the switch are
    // read in the new mode.
    void switchAppliesToBytesAlreadyWaiting() {
        // Fed while the hex option is still checked; read in that mode the two bytes would show as
        // "41 42".
        m_comm->feed("AB"_ba);
        m_option2->setChecked(true);
        m_handlers->MSComm1_OnComm();
        QCOMPARE(m_text1->text(), u"AB"_s);
    }

    void clearEmptiesOnlyTheArea_data() {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("shownAfter"); // 0A arriving after the clear
        // The area is empty after the clear, so a single pair gets its leading blank again;
        // nothing of the earlier text is remembered.
        QTest::newRow("hex") << true << u" 0A"_s;
        QTest::newRow("text") << false << u"\n"_s;
    }

    void clearEmptiesOnlyTheArea() {
        QFETCH(bool, hex);
        (hex ? m_option1 : m_option2)->setChecked(true);
        m_comm->feed(bytes({0x01, 0x02}));
        m_handlers->MSComm1_OnComm();
        m_comm->feed("queued"_ba);
        // Read before the log is cleared, so that this access cannot count as one made by the
        // clear handler.
        const qint32 mode = m_comm->InputMode();
        m_comm->clearLog();
        m_handlers->Command4_Click();
        QCOMPARE(m_text1->text(), QString());
        QCOMPARE(m_comm->log(), QStringList());
        QCOMPARE(m_comm->waiting(), "queued"_ba);
        QCOMPARE(m_comm->InputMode(), mode);
        QCOMPARE(m_option1->isChecked(), hex);
        QCOMPARE(m_option2->isChecked(), !hex);
        // Discards the queued bytes, which the clear handler rightly left waiting; otherwise they
        // would be shown in front of 0A.
        m_comm->setInBufferCount(0);
        m_comm->feed(bytes({0x0A}));
        m_handlers->MSComm1_OnComm();
        QTEST(m_text1->text(), "shownAfter");
    }

    void dataLeavesCaretAndSelection() {
        m_text1->setText(u"01 02 03"_s);
        // Selects the "02", anchor at 3 and caret at 5. Appending must move neither, nor scroll
        // the view.
        m_text1->setSelection(3, 5);
        m_comm->feed(bytes({0x04, 0x05}));
        m_handlers->MSComm1_OnComm();
        QCOMPARE(m_text1->text(), u"01 02 03 04 05"_s);
        QCOMPARE(m_text1->anchorPosition(), 3);
        QCOMPARE(m_text1->cursorPosition(), 5);
        QCOMPARE(m_text1->firstVisiblePosition(), 0);
    }

    // A burst of many slices reads as the rule gives it, and what the handler
    // keeps afterwards is one slice's worth, not the burst's.
    void largeBurstKeepsOneSlice_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("head");
        QTest::newRow("  ab  , 64 MiB") << u"  ab  "_s << 64 * 1024 * 1024 << u"ab 00 01 02"_s;
        // One byte more than three full slices leaves a last slice of a single byte, and the
        // blanks before it test the trim on an otherwise empty area.
        QTest::newRow("spaces, 3 slices and a byte")
            << u"   "_s << int(3 * ReceiveHandlers::kHexSlice + 1) << u"00 01 02"_s;
    }

    void largeBurstKeepsOneSlice() {
        QFETCH(QString, before);
        QFETCH(int, size);
        QFETCH(QString, head);
        m_text1->setText(before);
        QByteArray burst(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            burst[i] = char(i % 256);
        m_comm->feed(burst);
        // The test gives up its own hold on the bytes before the handler runs, so the large array
        // is not kept for its sake.
        burst.clear();
        burst.squeeze();
        m_handlers->MSComm1_OnComm();
        // The head ends with three pairs and two blanks, 8 characters: "ab 00 01 02" leaves a
        // prefix of 3, "00 01 02" one of 0.
        const qsizetype prefix = head.size() - 8; // what stood before the first pair
        // Each byte takes two digits and a blank, except that no blank follows the last. For 64
        // MiB after "ab " that is 3 + 201326592 - 1 = 201326594 characters.
        QCOMPARE(m_text1->size(), prefix + 3 * qsizetype(size) - 1);
        QCOMPARE(m_text1->text(0, head.size()), head);
        // Every seam between slices: one blank, then the next byte's pair.
        for (qsizetype k = ReceiveHandlers::kHexSlice; k < size; k += ReceiveHandlers::kHexSlice) {
            // The pair of byte i starts at prefix + 3 * i, so this is the last byte of the slice
            // before the seam. With a prefix of 3, byte 2 starts at 9.
            const qsizetype at = prefix + 3 * (k - 1);
            QCOMPARE(m_text1->text(at, 5),
                     QString::asprintf("%02X %02X", uint(k - 1) % 256, uint(k) % 256));
        }
        QCOMPARE(m_text1->text(m_text1->size() - 2, 2),
                 QString::asprintf("%02X", uint(size - 1) % 256));
    }

    // One row for each of the four operations the handler makes on the control, each failing with
    // a single line on stderr.
    void controlErrorsGoToStderr_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CommEvent")
            << u"CommEvent"_s << QStringList{u"kelvora: fake failure of CommEvent?"_s};
        QTest::newRow("InputMode")
            << u"InputMode"_s << QStringList{u"kelvora: fake failure of InputMode=1"_s};
        QTest::newRow("InBufferCount")
            << u"InBufferCount"_s << QStringList{u"kelvora: fake failure of InBufferCount?"_s};
        QTest::newRow("Input") << u"Input"_s << QStringList{u"kelvora: fake failure of Input?"_s};
    }

    void controlErrorsGoToStderr() {
        QFETCH(QString, failing);
        MessageBoxCatcher boxes;
        m_text1->setText(u"AA"_s);
        m_comm->feed(bytes({0x01}));
        m_comm->failOn(failing, CommErrorNumber::DeviceFailure, 1);
        StderrCapture err;
        m_handlers->MSComm1_OnComm();
        QTEST(err.programLines(), "lines");
        QCOMPARE(m_text1->text(), u"AA"_s);
        QCOMPARE(boxes.caught().size(), 0);
        // The next event works again.
        m_handlers->MSComm1_OnComm();
        QCOMPARE(m_text1->text(), u"AA 01"_s);
    }

    // The hex display worked out once per burst gives exactly what the rule
    // gives applied byte by byte: read the area, drop the spaces at both ends,
    // append a space and the pair.
    void matchesPerByteRule() {
        quint32 seed = quint32(QDateTime::currentMSecsSinceEpoch());
        if (qEnvironmentVariableIsSet("KELVORA_SEED"))
            seed = quint32(qEnvironmentVariableIntValue("KELVORA_SEED"));
        qInfo("seed %u (set KELVORA_SEED to repeat)", seed);
        QRandomGenerator rng(seed);

        // Each round starts from a new text and sends 1 to 7 bursts. The model runs on from its
        // own last value, so every burst also tests the text its predecessors left.
        for (int round = 0; round < 3000; ++round) {
            QString model = randomStart(rng);
            m_text1->setText(model);
            const int bursts = rng.bounded(1, 8);
            for (int k = 0; k < bursts; ++k) {
                // About one burst in twelve comes right after a clear, which checks that the
                // handler carries nothing over from the old text.
                if (rng.bounded(12) == 0) {
                    m_handlers->Command4_Click();
                    model.clear();
                    QCOMPARE(m_text1->text(), model);
                }
                const QByteArray burst = randomBurst(rng);
                if (burst.isEmpty())
                    m_comm->raiseEvent(CommEventCode::Receive);
                else
                    m_comm->feed(burst);
                m_handlers->MSComm1_OnComm();
                model = perByteRule(model, burst);
                // Compared by hand first so that the round and the burst's bytes are printed only
                // on a mismatch; QCOMPARE then fails and leaves the test.
                if (m_text1->text() != model) {
                    qWarning("round %d burst %d: %s", round, k, burst.toHex(' ').constData());
                    QCOMPARE(m_text1->text(), model);
                }
            }
        }
    }

private:
    // Created in init() and deleted in cleanup() for every row, so no test sees another's log or
    // waiting bytes.
    FakeSerialControl *m_comm = nullptr;
    QWidget *m_frame = nullptr;
    // The buttons and the area belong to m_frame and must not be deleted separately.
    QRadioButton *m_option1 = nullptr;
    QRadioButton *m_option2 = nullptr;
    ReceiveArea *m_text1 = nullptr;
    std::unique_ptr<ReceiveDisplay> m_display;
    std::unique_ptr<ReceiveHandlers> m_handlers;
};

QTEST_MAIN(tst_ReceiveHandlers)
#include "tst_receivehandlers.moc"
