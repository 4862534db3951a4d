// The protocols' rules without a line: received names, files that are never
// overwritten, senders that announce too much or send more than announced,
// receivers that never start; our senders against our receivers in memory
// with a clock of their own.

#include "PseudoRandomBytes.h"
#include "TransferLine.h"

#include "transfer/ReceivedName.h"
#include "transfer/XmodemBytes.h"
#include "transfer/XmodemReceiver.h"
#include "transfer/XmodemSender.h"
#include "transfer/ZmodemFrames.h"
#include "transfer/ZmodemReceiver.h"
#include "transfer/ZmodemSender.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace transfer;

namespace {

// Runs two sessions against each other on a clock that jumps to the next
// deadline whenever both are quiet.
qint64 runPair(TransferSession &a, TransferSession &b, qint64 limitMs = 600'000) {
    // The clock is just a number, so minutes of protocol timeouts pass without any waiting.
    qint64 now = 0;
    a.start(now);
    b.start(now);
    // The limit ends a pair that never finishes. The caller has to check the sessions' states, as
    // the loop stops either way.
    while ((!a.finished() || !b.finished()) && now < limitMs) {
        // Both outputs are taken before either is delivered, so an answer made in this turn
        // travels in the next one. Output meant for a finished session is taken and dropped; left
        // in place, it would keep the line from ever looking quiet.
        const QByteArray ab = a.takeOutput();
        const QByteArray ba = b.takeOutput();
        if (!ab.isEmpty() && !b.finished())
            b.receive(ab, now);
        if (!ba.isEmpty() && !a.finished())
            a.receive(ba, now);
        if (ab.isEmpty() && ba.isEmpty()) {
            // Time moves only when neither side had anything to say. With deadlines at 3000 and
            // 10000 the clock jumps to 3000; a finished session's deadline no longer counts.
            qint64 next = limitMs;
            for (TransferSession *s : {&a, &b}) {
                if (!s->finished())
                    next = std::min(next, s->nextDeadline());
            }
            // A deadline already past leaves the clock where it is, so time never runs backwards.
            now = std::max(now, next);
            a.tick(now);
            b.tick(now);
        }
    }
    return now;
}

// A file that cannot be read gives the same result as an empty one. The callers compare with
// contents that are not empty, so a missing file still fails them.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// No program, pty or event loop is involved: sessions talk in memory, or one receiver is fed
// frames made by hand. The tests pass the time to start(), receive() and tick() themselves.
class TestTransferRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void safeName_data();
    void safeName();
    void hostileNames_data();
    void hostileNames();
    void existingFileKept_data();
    void existingFileKept();
    void moreThanAnnounced_data();
    void moreThanAnnounced();
    void noSpace_data();
    void noSpace();
    void escapingSender();
    void cancelEndsBoth_data();
    void cancelEndsBoth();
    void receiverNeverStarts_data();
    void receiverNeverStarts();
};

void TestTransferRules::safeName_data() {
    QTest::addColumn<QByteArray>("announced");
    QTest::addColumn<QString>("safe");
    // An empty second column means that no usable name is left and the file has to be refused.
    QTest::newRow("plain") << QByteArray("firmware.bin") << QStringLiteral("firmware.bin");
    QTest::newRow("../x") << QByteArray("../x") << QStringLiteral("x");
    QTest::newRow("/etc/x") << QByteArray("/etc/x") << QStringLiteral("x");
    // Backslashes separate folders too, on every platform, so only the part after the last one
    // counts.
    QTest::newRow("backslashes") << QByteArray("..\\..\\x.txt") << QStringLiteral("x.txt");
    QTest::newRow("..") << QByteArray("..") << QString();
    QTest::newRow(".") << QByteArray(".") << QString();
    QTest::newRow("empty") << QByteArray("") << QString();
    QTest::newRow("ends in a slash") << QByteArray("dir/") << QString();
    QTest::newRow("dots and spaces only") << QByteArray(". . .") << QString();
    // Windows device names get an underscore in front. Case does not matter and neither does an
    // extension, as nul.txt shows, but the whole stem has to match: CONSOLE below stays as it is.
    QTest::newRow("CON") << QByteArray("CON") << QStringLiteral("_CON");
    QTest::newRow("nul.txt") << QByteArray("nul.txt") << QStringLiteral("_nul.txt");
    QTest::newRow("COM1") << QByteArray("COM1") << QStringLiteral("_COM1");
    QTest::newRow("lpt9.log") << QByteArray("lpt9.log") << QStringLiteral("_lpt9.log");
    QTest::newRow("CONSOLE is a name") << QByteArray("CONSOLE") << QStringLiteral("CONSOLE");
    // Control characters, and below also those Windows refuses in names, become one underscore
    // each.
    QTest::newRow("newline") << QByteArray("a\nb") << QStringLiteral("a_b");
    QTest::newRow("escape sequence") << QByteArray("\x1b[2Jx") << QStringLiteral("_[2Jx");
    QTest::newRow("windows-refused characters")
        << QByteArray("a<b>c:d\"e|f?g*h") << QStringLiteral("a_b_c_d_e_f_g_h");
    // Trailing dots and spaces are cut off, which is also why a name made of nothing else ends up
    // empty.
    QTest::newRow("trailing dots and spaces") << QByteArray("name. . ") << QStringLiteral("name");
    QTest::newRow("utf-8") << QByteArray("固件.bin") << QStringLiteral("固件.bin");
    // 296 + 4 = 300 bytes come down to 236 + 4 = 240: the stem is shortened and the extension
    // kept.
    QTest::newRow("300 bytes") << QByteArray(296, 'a') + ".bin"
                               << QString(236, u'a') + QStringLiteral(".bin");
    // The limit counts UTF-8 bytes, not characters: 100 characters of three bytes come down to 80,
    // again 240 bytes.
    QTest::newRow("300 bytes of three-byte characters")
        << QByteArray("固").repeated(100) << QStringLiteral("固").repeated(80);
}

void TestTransferRules::safeName() {
    QFETCH(QByteArray, announced);
    QFETCH(QString, safe);
    QCOMPARE(safeReceivedName(announced), safe);
}

void TestTransferRules::hostileNames_data() {
    QTest::addColumn<bool>("zmodem");
    QTest::addColumn<QByteArray>("announced");
    QTest::addColumn<QString>("stored"); // empty: refused
    // A selection of the names above, this time sent through whole sessions: 7 names over two
    // protocols make 14 rows.
    const QList<std::pair<QByteArray, QString>> names{
        {"../x", QStringLiteral("x")},
        {"/etc/x", QStringLiteral("x")},
        {"CON", QStringLiteral("_CON")},
        {QByteArray(296, 'n') + ".bin", QString(236, u'n') + QStringLiteral(".bin")},
        {"line\nbreak", QStringLiteral("line_break")},
        {"..", QString()},
        {"a/", QString()},
    };
    for (bool z : {false, true}) {
        // The tag shows the name in hex, since slashes and line breaks would make a poor tag; the
        // long name gets a fixed text instead.
        for (const auto &[announced, stored] : names)
            QTest::addRow("%s %s", z ? "zmodem" : "ymodem",
                          announced.size() > 40 ? "300 bytes" : announced.toHex().constData())
                << z << announced << stored;
    }
}

// A sender that names its file as it likes: the file lands inside the
// folder under a safe name, or is refused; nothing is written elsewhere.
void TestTransferRules::hostileNames() {
    QFETCH(bool, zmodem);
    QFETCH(QByteArray, announced);
    QFETCH(QString, stored);
    // The receiving folder sits alone inside `top`, so a name that climbed out with ../ would
    // leave a trace there. The source file lives elsewhere and cannot blur that check.
    QTemporaryDir source, top;
    const QString folder = QDir(top.path()).filePath(QStringLiteral("in"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(source.path()).filePath(QStringLiteral("f"));
    writeFile(path, pseudoRandomBytes(3000));
    // The second field replaces the name taken from the path, so the plain file f can be announced
    // as anything.
    const QList<SendFile> files{{path, announced}};

    std::unique_ptr<TransferSession> sender, receiver;
    if (zmodem) {
        sender = std::make_unique<ZmodemSender>(files);
        receiver = std::make_unique<ZmodemReceiver>(folder);
    } else {
        sender = std::make_unique<XmodemSender>(XmodemVariant::Ymodem, files);
        receiver = std::make_unique<XmodemReceiver>(XmodemReceiver::Mode::Ymodem, folder);
    }
    runPair(*sender, *receiver);
    QVERIFY(receiver->finished());
    QCOMPARE(QDir(top.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("in")});
    // A refused name has to leave the folder empty, with not even a .part file in it.
    if (stored.isEmpty()) {
        QCOMPARE(receiver->state(), TransferState::Failed);
        QCOMPARE(receiver->end(), TransferEnd::NameRefused);
        QVERIFY(QDir(folder).isEmpty());
        return;
    }
    QCOMPARE(receiver->state(), TransferState::Succeeded);
    // The full listing is compared, so a leftover .part or a second copy would fail as well.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{stored});
    QCOMPARE(readAll(QDir(folder).filePath(stored)), pseudoRandomBytes(3000));
}

void TestTransferRules::existingFileKept_data() {
    QTest::addColumn<bool>("zmodem");
    QTest::newRow("ymodem") << false;
    QTest::newRow("zmodem") << true;
}

// Never overwritten: the second and third arrivals of a name are numbered.
void TestTransferRules::existingFileKept() {
    QFETCH(bool, zmodem);
    QTemporaryDir source, folder;
    const QString path = QDir(source.path()).filePath(QStringLiteral("data.bin"));
    writeFile(path, "new");
    writeFile(QDir(folder.path()).filePath(QStringLiteral("data.bin")), "old");
    // Number 1 is free as a finished name but taken as a partial one. The receiver has to skip it,
    // or it would write over an unfinished transfer.
    writeFile(QDir(folder.path()).filePath(QStringLiteral("data (1).bin.part")), "unfinished");
    // The first round has to end up as data (2).bin, the second as data (3).bin. Each round uses
    // new sessions, so the numbering can rest only on what is in the folder.
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<TransferSession> sender, receiver;
        if (zmodem) {
            sender = std::make_unique<ZmodemSender>(QList<SendFile>{{path, {}}});
            receiver = std::make_unique<ZmodemReceiver>(folder.path());
        } else {
            sender =
                std::make_unique<XmodemSender>(XmodemVariant::Ymodem, QList<SendFile>{{path, {}}});
            receiver =
                std::make_unique<XmodemReceiver>(XmodemReceiver::Mode::Ymodem, folder.path());
        }
        runPair(*sender, *receiver);
        QCOMPARE(receiver->state(), TransferState::Succeeded);
    }
    QCOMPARE(readAll(QDir(folder.path()).filePath(QStringLiteral("data.bin"))), "old");
    QCOMPARE(readAll(QDir(folder.path()).filePath(QStringLiteral("data (1).bin.part"))),
             "unfinished");
    QCOMPARE(readAll(QDir(folder.path()).filePath(QStringLiteral("data (2).bin"))), "new");
    QCOMPARE(readAll(QDir(folder.path()).filePath(QStringLiteral("data (3).bin"))), "new");
}

void TestTransferRules::moreThanAnnounced_data() {
    QTest::addColumn<bool>("zmodem");
    QTest::newRow("ymodem") << false;
    QTest::newRow("zmodem") << true;
}

// A sender that announces 100 bytes and sends more: the file is cut at 100
// and kept as .part, the transfer fails and the sender is told.
void TestTransferRules::moreThanAnnounced() {
    QFETCH(bool, zmodem);
    QTemporaryDir folder;
    const QByteArray data = pseudoRandomBytes(300, 3);
    std::unique_ptr<TransferSession> receiver;
    if (zmodem) {
        using namespace zmodem;
        receiver = std::make_unique<ZmodemReceiver>(folder.path());
        receiver->start(0);
        Escaper esc;
        // The file information below contains NUL bytes, so its length is given: 6 + 13 = 19. The
        // literal is split after the first \0 because \0100 in one piece would be read as the
        // octal escape \010.
        QByteArray in = binaryHeader(Header::flags(ZFILE, 1), true, esc);
        in += dataSubpacket(QByteArray("o.bin\0"
                                       "100 0 100644\0",
                                       19),
                            ZCRCW, true, esc);
        receiver->receive(in, 1);
        // ZRPOS 0 shows that the file was accepted and is wanted from its start. The output also
        // holds what start() wrote, hence contains().
        QVERIFY(receiver->takeOutput().contains(hexHeader(Header::at(ZRPOS, 0))));
        in = binaryHeader(Header::at(ZDATA, 0), true, esc);
        in += dataSubpacket(data, ZCRCG, true, esc);
        // All 300 bytes come in one subpacket, so the receiver has to cut inside it and not merely
        // between two.
        receiver->receive(in, 2);
    } else {
        receiver = std::make_unique<XmodemReceiver>(XmodemReceiver::Mode::Ymodem, folder.path());
        receiver->start(0);
        // Here the text has 6 + 12 = 18 bytes; the zeros that fill block 0 up to 128 also end the
        // last field.
        QByteArray header("o.bin\0"
                          "100 0 100644",
                          18);
        header.append(128 - header.size(), '\0');
        receiver->receive(xmodem::block(0, header, true), 1);
        // 128 bytes for an announced 100 are still in order, since the last block is always filled
        // up: the 28 beyond the size count as padding, and the receiver goes on.
        receiver->receive(xmodem::block(1, data.left(128), true), 2);
        QVERIFY(!receiver->finished());
        QByteArray rest = data.mid(128);
        // 172 bytes are left, and 84 of padding make them 256. Only the first 128 are sent: a
        // second data block begins beyond the announced size, which is what the receiver has to
        // refuse.
        rest.append(128 - rest.size() % 128, xmodem::sub);
        receiver->receive(xmodem::block(2, rest.left(128), true), 3);
    }
    QCOMPARE(receiver->state(), TransferState::Failed);
    QCOMPARE(receiver->end(), TransferEnd::Oversize);
    // Five CAN bytes (0x18) are how the sender is told to stop.
    QVERIFY(receiver->takeOutput().contains(QByteArray(5, '\x18')));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("o.bin.part")});
    QCOMPARE(readAll(QDir(folder.path()).filePath(QStringLiteral("o.bin.part"))), data.left(100));
}

void TestTransferRules::noSpace_data() {
    QTest::addColumn<bool>("zmodem");
    QTest::newRow("ymodem") << false;
    QTest::newRow("zmodem") << true;
}

// An announced size beyond the folder's free space: nothing is written.
void TestTransferRules::noSpace() {
    QFETCH(bool, zmodem);
    QTemporaryDir folder;
    // 2^60 is about 1.15 * 10^18 bytes: more than a disk has free, yet within a qint64, so the
    // number itself can be read.
    const QByteArray huge = QByteArray::number(Q_INT64_C(1) << 60);
    std::unique_ptr<TransferSession> receiver;
    if (zmodem) {
        using namespace zmodem;
        receiver = std::make_unique<ZmodemReceiver>(folder.path());
        receiver->start(0);
        Escaper esc;
        QByteArray in = binaryHeader(Header::flags(ZFILE, 1), true, esc);
        in += dataSubpacket("big.bin" + QByteArray(1, '\0') + huge + " 0 100644" +
                                QByteArray(1, '\0'),
                            ZCRCW, true, esc);
        // Drops what start() wrote, so that the answer to the file header stands first in the next
        // output.
        receiver->takeOutput();
        receiver->receive(in, 1);
        // ZMODEM can decline one file and keep the session going, so the receiver answers ZSKIP.
        // It reports the failure once the sender has closed the session with ZFIN and OO.
        QVERIFY(receiver->takeOutput().startsWith(hexHeader(Header::at(ZSKIP, 0))));
        receiver->receive(hexHeader(Header::at(ZFIN, 0)) + "OO", 2);
    } else {
        receiver = std::make_unique<XmodemReceiver>(XmodemReceiver::Mode::Ymodem, folder.path());
        receiver->start(0);
        QByteArray header = "big.bin" + QByteArray(1, '\0') + huge + " 0 100644";
        header.append(128 - header.size(), '\0');
        // YMODEM has no way to skip a file, so here the transfer ends with block 0 itself.
        receiver->receive(xmodem::block(0, header, true), 1);
    }
    QCOMPARE(receiver->state(), TransferState::Failed);
    QCOMPARE(receiver->end(), TransferEnd::NoSpace);
    QVERIFY(QDir(folder.path()).isEmpty());
}

// A sender that escapes every control character (lrzsz's sz -e) starts
// with a hex ZSINIT and its data: accepted, each ZRINIT after it asks for
// the same, and bare control characters the line adds are passed over.
void TestTransferRules::escapingSender() {
    using namespace zmodem;
    QTemporaryDir folder;
    ZmodemReceiver receiver(folder.path());
    receiver.start(0);
    receiver.takeOutput();
    // With true every control character is escaped, as sz -e does it; the other tests use the
    // default.
    Escaper esc(true);
    // The subpacket holds a single NUL, an empty attention string.
    receiver.receive(hexHeader(Header::flags(ZSINIT, TESCCTL)) +
                         dataSubpacket(QByteArray(1, '\0'), ZCRCW, false, esc),
                     1);
    QCOMPARE(receiver.takeOutput(), hexHeader(Header::at(ZACK, 1)));
    receiver.receive(hexHeader(Header::at(ZRQINIT, 0)), 2);
    // ESCCTL is the flag that the ZSINIT brought about; the whole output is compared, so nothing
    // else may be sent along.
    QCOMPARE(receiver.takeOutput(),
             hexHeader(Header::flags(ZRINIT, CANFDX | CANOVIO | CANFC32 | ESCCTL)));

    const QByteArray data = pseudoRandomBytes(3000, 8);
    // Then come a data frame of two subpackets, 1024 and 1976 bytes, the second closing it with
    // ZCRCE, and a ZEOF that carries the full length, 3000.
    QByteArray in = binaryHeader(Header::flags(ZFILE, 1), true, esc);
    in += dataSubpacket(QByteArray("e.bin\0"
                                   "3000 0 100644\0",
                                   20),
                        ZCRCW, true, esc);
    receiver.receive(in, 3);
    QCOMPARE(receiver.takeOutput(), hexHeader(Header::at(ZRPOS, 0)));
    in = binaryHeader(Header::at(ZDATA, 0), true, esc);
    in += dataSubpacket(data.left(1024), ZCRCG, true, esc);
    in += dataSubpacket(data.mid(1024), ZCRCE, true, esc);
    in += binaryHeader(Header::at(ZEOF, 3000), true, esc);
    QByteArray noisy;
    for (qsizetype i = 0; i < in.size(); ++i) {
        noisy += in[i];
        // Puts four bare control characters in after the bytes at 50, 147, 244 and so on. Once
        // everything is escaped these cannot be data. 0x18 is not among them: it is ZDLE and would
        // start an escape.
        if (i % 97 == 50)
            noisy += QByteArray("\x00\x07\x1b\x8d", 4);
    }
    receiver.receive(noisy, 4);
    receiver.receive(hexHeader(Header::at(ZFIN, 0)) + "OO", 5);
    QCOMPARE(receiver.state(), TransferState::Succeeded);
    // The added bytes may not even cost a retry: they have to be dropped before they reach a CRC.
    QCOMPARE(receiver.progress().retries, 0);
    QCOMPARE(readAll(QDir(folder.path()).filePath(QStringLiteral("e.bin"))), data);
}

void TestTransferRules::cancelEndsBoth_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("senderCancels");
    for (int p : {0, 1, 2}) {
        for (bool bySender : {true, false})
            QTest::addRow("%s-by-%s",
                          p == 0   ? "xmodem"
                          : p == 1 ? "ymodem"
                                   : "zmodem",
                          bySender ? "sender" : "receiver")
                << p << bySender;
    }
}

// Either side cancels mid-file: the other sees CAN CAN and ends as cancelled
// by its peer; the receiver keeps what came under .part.
void TestTransferRules::cancelEndsBoth() {
    QFETCH(int, protocol);
    QFETCH(bool, senderCancels);
    QTemporaryDir source, folder;
    const QString path = QDir(source.path()).filePath(QStringLiteral("f.bin"));
    writeFile(path, pseudoRandomBytes(200'000));
    const QList<SendFile> files{{path, {}}};
    std::unique_ptr<TransferSession> sender, receiver;
    if (protocol == 2) {
        sender = std::make_unique<ZmodemSender>(files);
        receiver = std::make_unique<ZmodemReceiver>(folder.path());
    } else if (protocol == 1) {
        sender = std::make_unique<XmodemSender>(XmodemVariant::Ymodem, files);
        receiver = std::make_unique<XmodemReceiver>(XmodemReceiver::Mode::Ymodem, folder.path());
    } else {
        // XMODEM carries no name, so the receiver is given the path. With f.bin the partial file
        // has the same name for all three protocols.
        sender = std::make_unique<XmodemSender>(XmodemVariant::Xmodem1K, files);
        receiver = std::make_unique<XmodemReceiver>(
            XmodemReceiver::Mode::Xmodem, QDir(folder.path()).filePath(QStringLiteral("f.bin")));
    }
    qint64 now = 0;
    sender->start(now);
    receiver->start(now);
    // From here on the loop and the checks speak of roles, so one body serves both directions. It
    // is runPair() with a cancel in the middle.
    TransferSession &canceller = senderCancels ? *sender : *receiver;
    TransferSession &other = senderCancels ? *receiver : *sender;
    while ((!other.finished() || !canceller.finished()) && now < 600'000) {
        // The receiver's count decides, whoever cancels, so that more than 20,000 of the 200,000
        // bytes have really arrived.
        if (!canceller.finished() && receiver->progress().bytesDone > 20'000)
            canceller.cancel();
        // Taken in pieces of 4096 bytes, so that a sender that streams without waiting cannot
        // deliver the whole file before the cancel has its turn.
        const QByteArray toReceiver = sender->takeOutput(4096);
        const QByteArray toSender = receiver->takeOutput(4096);
        if (!receiver->finished() && !toReceiver.isEmpty())
            receiver->receive(toReceiver, now);
        if (!sender->finished() && !toSender.isEmpty())
            sender->receive(toSender, now);
        if (toReceiver.isEmpty() && toSender.isEmpty()) {
            qint64 next = 600'000;
            for (TransferSession *s : {sender.get(), receiver.get()}) {
                if (!s->finished())
                    next = std::min(next, s->nextDeadline());
            }
            now = std::max(now, next);
            sender->tick(now);
            receiver->tick(now);
        }
    }
    QCOMPARE(canceller.end(), TransferEnd::CancelledHere);
    QCOMPARE(other.state(), TransferState::Cancelled);
    QCOMPARE(other.end(), TransferEnd::CancelledByPeer);
    QCOMPARE(receiver->partFiles().size(), 1);
    // What the receiver reported as done has to be in the partial file, not lost in a buffer.
    QVERIFY(QFileInfo(receiver->partFiles().first()).size() >= 20'000);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("f.bin.part")});
}

void TestTransferRules::receiverNeverStarts_data() {
    QTest::addColumn<int>("protocol");
    QTest::newRow("xmodem") << 0;
    QTest::newRow("ymodem") << 1;
    QTest::newRow("zmodem") << 2;
}

// Nobody answers: the send ends by itself within 60 s, and says so.
void TestTransferRules::receiverNeverStarts() {
    QFETCH(int, protocol);
    QTemporaryDir source;
    const QString path = QDir(source.path()).filePath(QStringLiteral("f"));
    writeFile(path, "x");
    std::unique_ptr<TransferSession> sender;
    // 0 is XMODEM, 1 YMODEM and 2 ZMODEM.
    if (protocol == 2)
        sender = std::make_unique<ZmodemSender>(QList<SendFile>{{path, {}}});
    else
        sender = std::make_unique<XmodemSender>(
            protocol ? XmodemVariant::Ymodem : XmodemVariant::Xmodem, QList<SendFile>{{path, {}}});
    sender->start(0);
    qint64 now = 0;
    // The sender's output is thrown away and nothing is ever received, so the clock goes from one
    // deadline to the next. The bound of 120 s stops a sender that does not give up; the checks
    // below then fail.
    while (!sender->finished() && now <= 120'000) {
        sender->takeOutput();
        now = sender->nextDeadline();
        sender->tick(now);
    }
    QCOMPARE(sender->end(), TransferEnd::NoStart);
    // `now` is the deadline at which the sender gave up. The lower bound makes sure that it did
    // not give up early on a user who is slow to start the receiver.
    QVERIFY2(now > 50'000 && now <= 60'000, qPrintable(QString::number(now)));
    // The loop takes output before each tick, so what the last tick wrote is still here: the
    // cancel that tells a late receiver not to wait.
    QVERIFY(sender->takeOutput().contains(QByteArray(5, '\x18')));
}

QTEST_GUILESS_MAIN(TestTransferRules)
#include "tst_transferrules.moc"
