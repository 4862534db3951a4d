// The protocols against the real lrzsz programs on a pty: every protocol each
// way at the sizes around its block lengths, byte-exact; a damaging relay;
// cancel from either side; batches; the ZMODEM auto-start.

#include "PseudoRandomBytes.h"
#include "TransferLine.h"

#include "transfer/TransferDriver.h"
#include "transfer/XmodemReceiver.h"
#include "transfer/XmodemSender.h"
#include "transfer/ZmodemDetector.h"
#include "transfer/ZmodemReceiver.h"
#include "transfer/ZmodemSender.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <signal.h>

using namespace transfer;
using namespace std::chrono_literals;

namespace {

// Each value stands for a matched pair that setUp() builds: a session class with its options on
// this side, and an lrzsz program with its switches on the other. The tests take the value from a
// data column, move a pseudo-random file through a TransferLine and compare what arrived. The
// switches over this enum have no default, so a new value needs a case in protocolName() and in
// both halves of setUp().
enum class Protocol {
    XmodemChecksum,
    XmodemCrc,
    Xmodem1K,
    Ymodem,
    Zmodem,
    ZmodemCrc16,
    ZmodemEscaped
};
// Seen from the session in this process: Send has lrzsz receiving, Receive has lrzsz sending.
enum class Way { Send, Receive };

const char *protocolName(Protocol p) {
    switch (p) {
    case Protocol::XmodemChecksum:
        return "xmodem-checksum";
    case Protocol::XmodemCrc:
        return "xmodem-crc";
    case Protocol::Xmodem1K:
        return "xmodem-1k";
    case Protocol::Ymodem:
        return "ymodem";
    case Protocol::Zmodem:
        return "zmodem";
    case Protocol::ZmodemCrc16:
        return "zmodem-crc16";
    case Protocol::ZmodemEscaped:
        return "zmodem-escctl";
    }
    // Reached only by a value outside the enumerators. With no default above, a compiler can warn
    // when a new enumerator has no case.
    return "?";
}

// The three variants that carry neither a name nor a size. That decides where the file lands
// (got.bin), whether padding is expected, and whether a modification time can be checked. YMODEM
// uses the same session classes but announces name and size in its block 0, so it does not count
// here.
bool isXmodem(Protocol p) {
    return p == Protocol::XmodemChecksum || p == Protocol::XmodemCrc || p == Protocol::Xmodem1K;
}

// One side of a transfer: the session here and the lrzsz command there.
struct Setup {
    // Owned here; TransferLine::run() only borrows it, so the Setup has to outlive the run.
    std::unique_ptr<TransferSession> session;
    QString program;
    // Switches must come before file names, which is why the Receive cases prepend them.
    QStringList arguments;
};

// `files` are the paths to send (Send) or the names the peer sends (Receive,
// from `peerDir`); what arrives goes to `intoDir`.
Setup setUp(Protocol p, Way way, const QStringList &files, const QString &intoDir) {
    Setup s;
    // Filled for both ways but used only by the senders. The second field stays empty, and the
    // file is then announced by the last part of its path, which is the name arrivedPath() looks
    // for.
    QList<SendFile> sendFiles;
    for (const QString &f : files)
        sendFiles.append(SendFile{f, {}});
    // lrzsz takes no path with a directory in it ("Security Violation"): it
    // runs in its folder.
    const QString xmodemTarget = way == Way::Send
                                     ? QStringLiteral("got.bin")
                                     : QDir(intoDir).filePath(QStringLiteral("got.bin"));
    // Here lrzsz receives. It is started in the folder the files should land in, so a bare got.bin
    // ends up in intoDir.
    if (way == Way::Send) {
        switch (p) {
        case Protocol::XmodemChecksum:
            s.session = std::make_unique<XmodemSender>(XmodemVariant::Xmodem, sendFiles);
            s.program = QStringLiteral("rx");
            s.arguments = {xmodemTarget};
            break;
        case Protocol::XmodemCrc:
            // The same sender as for the checksum case: in XMODEM the receiver picks the check
            // with its first byte, so only rx's -c makes the difference.
            s.session = std::make_unique<XmodemSender>(XmodemVariant::Xmodem, sendFiles);
            s.program = QStringLiteral("rx");
            s.arguments = {QStringLiteral("-c"), xmodemTarget};
            break;
        case Protocol::Xmodem1K:
            s.session = std::make_unique<XmodemSender>(XmodemVariant::Xmodem1K, sendFiles);
            s.program = QStringLiteral("rx");
            s.arguments = {QStringLiteral("-c"), xmodemTarget};
            break;
        case Protocol::Ymodem:
            s.session = std::make_unique<XmodemSender>(XmodemVariant::Ymodem, sendFiles);
            // No arguments from here on except switches: YMODEM and ZMODEM carry the file names
            // themselves.
            s.program = QStringLiteral("rb");
            break;
        case Protocol::Zmodem:
            s.session = std::make_unique<ZmodemSender>(sendFiles);
            s.program = QStringLiteral("rz");
            break;
        case Protocol::ZmodemCrc16:
            // Only this side is told to leave out the 32-bit CRC. A ZMODEM header says which CRC
            // it uses, so rz needs no switch.
            s.session = std::make_unique<ZmodemSender>(sendFiles, ZmodemSendOptions{false});
            s.program = QStringLiteral("rz");
            break;
        case Protocol::ZmodemEscaped:
            // Built exactly as in the plain ZMODEM case: rz's -e asks for escaped control
            // characters in its ZRINIT, and the sender has to follow that request.
            s.session = std::make_unique<ZmodemSender>(sendFiles);
            s.program = QStringLiteral("rz");
            s.arguments = {QStringLiteral("-e")};
            break;
        }
        return s;
    }
    // From here on lrzsz sends. The names are relative, since it runs in the folder that holds
    // them.
    s.arguments = files;
    switch (p) {
    case Protocol::XmodemChecksum:
        // The trailing true makes the receiver ask for checksums; without it, as in the next case,
        // it asks for CRC. sx follows the receiver's request either way.
        s.session =
            std::make_unique<XmodemReceiver>(XmodemReceiver::Mode::Xmodem, xmodemTarget, true);
        s.program = QStringLiteral("sx");
        break;
    case Protocol::XmodemCrc:
        s.session = std::make_unique<XmodemReceiver>(XmodemReceiver::Mode::Xmodem, xmodemTarget);
        s.program = QStringLiteral("sx");
        break;
    case Protocol::Xmodem1K:
        // The same receiver as for 128-byte blocks. The first byte of each block tells its length,
        // so sx may mix both sizes under -k.
        s.session = std::make_unique<XmodemReceiver>(XmodemReceiver::Mode::Xmodem, xmodemTarget);
        s.program = QStringLiteral("sx");
        s.arguments.prepend(QStringLiteral("-k"));
        break;
    case Protocol::Ymodem:
        // In YMODEM mode the second argument is a folder, because the name comes over the line; in
        // XMODEM mode it is the full path of the target file.
        s.session = std::make_unique<XmodemReceiver>(XmodemReceiver::Mode::Ymodem, intoDir);
        s.program = QStringLiteral("sb");
        s.arguments.prepend(QStringLiteral("-k"));
        break;
    case Protocol::Zmodem:
        s.session = std::make_unique<ZmodemReceiver>(intoDir);
        s.program = QStringLiteral("sz");
        break;
    case Protocol::ZmodemCrc16:
        // sz uses the 32-bit CRC only if the receiver's ZRINIT offers it, so the option on this
        // side is enough.
        s.session = std::make_unique<ZmodemReceiver>(intoDir, ZmodemReceiveOptions{false});
        s.program = QStringLiteral("sz");
        break;
    case Protocol::ZmodemEscaped:
        // A plain receiver: sz -e announces its escaping at the start of the session, and the
        // receiver has to adapt without being told here.
        s.session = std::make_unique<ZmodemReceiver>(intoDir);
        s.program = QStringLiteral("sz");
        s.arguments.prepend(QStringLiteral("-e"));
        break;
    }
    return s;
}

// Where a file sent as `name` arrived on the other side.
QString arrivedPath(Protocol p, const QString &intoDir, const QString &name) {
    // Holds for both ways: rx is given got.bin relative to its folder, our receiver the full path,
    // and both name the same place.
    return QDir(intoDir).filePath(isXmodem(p) ? QStringLiteral("got.bin") : name);
}

// XMODEM knows no size: what arrives is the file and the last block's 0x1A
// padding. Anything else must be byte-exact.
void verifyArrived(Protocol p, const QString &path, const QByteArray &sent) {
    // A failed check returns from this helper only. The test is marked as failed, but the caller
    // goes on with its next statement.
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path + QStringLiteral(" did not arrive")));
    QByteArray got = f.readAll();
    if (isXmodem(p)) {
        // A last block of 1024 can add at most 1023 bytes, hence the strict upper bound. For 1025
        // bytes sent, 1152 (1024 + 128) and 2048 both pass, while 2176 would mean a block too
        // many.
        QVERIFY2(got.size() % 128 == 0 && got.size() >= sent.size() &&
                     got.size() < sent.size() + 1024,
                 qPrintable(QStringLiteral("%1 bytes for %2").arg(got.size()).arg(sent.size())));
        // The cut is made at the known length, not by stripping 0x1A from the end, since the
        // random data may itself end in that byte. When the size is a multiple of the block length
        // both sides are empty and equal.
        QCOMPARE(got.mid(sent.size()), QByteArray(got.size() - sent.size(), '\x1a'));
        got.truncate(sent.size());
    }
    // Comparing digests keeps a failure message to two strings of 64 hex digits, even for a file
    // of a megabyte.
    QCOMPARE(QCryptographicHash::hash(got, QCryptographicHash::Sha256).toHex(),
             QCryptographicHash::hash(sent, QCryptographicHash::Sha256).toHex());
}

// The message for failed checks. State and end appear as the numbers of their enumerators, and
// only the last 600 characters of the peer's log are kept, where its final error stands.
QString describe(const TransferSession &s, const TransferLine &line) {
    return QStringLiteral("state %1 end %2 (%3), retries %4, peer exit %5: %6")
        .arg(int(s.state()))
        .arg(int(s.end()))
        .arg(s.detail())
        .arg(s.progress().retries)
        .arg(line.peerExitCode())
        .arg(line.peerLog().right(600));
}

} // namespace

// Qt Test runs each slot once for every row its _data slot adds. Every test makes its own folders,
// session and line, so rows share nothing and can be run singly by their tag.
class TestLrzsz : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachWay_data();
    void eachWay();
    void damagedLine_data();
    void damagedLine();
    void pacedLine_data();
    void pacedLine();
    void cancel_data();
    void cancel();
    void batchOfThree_data();
    void batchOfThree();
    void zmodemAutoStart_data();
    void zmodemAutoStart();
    void driverOverASerialPort_data();
    void driverOverASerialPort();
};

void TestLrzsz::eachWay_data() {
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<Way>("way");
    QTest::addColumn<int>("size");
    // One below, at and above the two block lengths, 128 and 1024, plus an empty file. The
    // megabyte takes 8192 blocks of 128 or 1024 blocks of 1024, so XMODEM's one-byte block number
    // wraps many times. With five protocols and two ways this gives 90 rows.
    const QList<int> sizes{0, 1, 127, 128, 129, 1023, 1024, 1025, 1 << 20};
    for (Protocol p : {Protocol::XmodemChecksum, Protocol::XmodemCrc, Protocol::Xmodem1K,
                       Protocol::Ymodem, Protocol::Zmodem}) {
        for (Way w : {Way::Send, Way::Receive}) {
            for (int size : sizes) {
                QTest::addRow("%s-%s-%d", protocolName(p), w == Way::Send ? "send" : "receive",
                              size)
                    << p << w << size;
            }
        }
    }
    // The two ZMODEM variants add 8 rows: one size just above a kilobyte and the megabyte, each
    // way.
    for (Protocol p : {Protocol::ZmodemCrc16, Protocol::ZmodemEscaped}) {
        for (Way w : {Way::Send, Way::Receive}) {
            for (int size : {1025, 1 << 20})
                QTest::addRow("%s-%s-%d", protocolName(p), w == Way::Send ? "send" : "receive",
                              size)
                    << p << w << size;
        }
    }
}

void TestLrzsz::eachWay() {
    QFETCH(Protocol, protocol);
    QFETCH(Way, way);
    QFETCH(int, size);
    // `here` is the session's folder, `there` the one lrzsz runs in. Both are declared before the
    // line, so they are removed only after the line and its process are gone, also when a check
    // returns early.
    QTemporaryDir here, there;
    // Each size gets its own seed, 1 for an empty file and 7920 for one byte, so a row sees the
    // same bytes on every run.
    const QByteArray bytes = pseudoRandomBytes(size, quint32(size) * 7919u + 1u);
    const QString name = QStringLiteral("in.bin");
    const QString source = QDir(way == Way::Send ? here.path() : there.path()).filePath(name);
    writeFile(source, bytes);
    const QString intoDir = way == Way::Send ? there.path() : here.path();

    // Our sender opens a full path; lrzsz is given the bare name.
    Setup s = setUp(protocol, way, {way == Way::Send ? source : name}, intoDir);
    TransferLine line;
    line.startPeer(s.program, s.arguments, there.path());
    // The checks go from the general to the particular: the deadline first, then the session's
    // result, then the peer's exit code, which is -1 if it had to be killed, and the file last.
    QVERIFY2(line.run(*s.session, 120s), qPrintable(describe(*s.session, line)));
    QVERIFY2(s.session->state() == TransferState::Succeeded,
             qPrintable(describe(*s.session, line)));
    QVERIFY2(line.peerExitCode() == 0, qPrintable(describe(*s.session, line)));
    verifyArrived(protocol, arrivedPath(protocol, intoDir, name), bytes);
    // lrzsz's XMODEM and YMODEM receivers clear their input right after they
    // answer, so on a pty a block that follows at once is now and then lost
    // and sent again; nothing else may need a retry on a clean line.
    const bool racesLrzsz =
        way == Way::Send && (isXmodem(protocol) || protocol == Protocol::Ymodem);
    // The allowance grows with the size: 1 retry up to 1025 bytes, and 1 + 1048576 / 200000 = 6
    // for the megabyte. In all other cases a single retry fails the test.
    QVERIFY2(s.session->progress().retries <= (racesLrzsz ? 1 + size / 200'000 : 0),
             qPrintable(describe(*s.session, line)));
    if (way == Way::Receive) {
        QVERIFY(s.session->partFiles().isEmpty());
        // Exactly one file: neither a leftover nor a second, numbered copy.
        QCOMPARE(QDir(intoDir).entryList(QDir::Files).size(), 1);
        // The time travels in whole seconds, so the source's milliseconds are taken off before
        // comparing: 12:00:00.750 has to arrive as 12:00:00.000.
        if (!isXmodem(protocol)) {
            // The modification time came along with the name and size.
            QCOMPARE(QFileInfo(arrivedPath(protocol, intoDir, name)).lastModified(),
                     QFileInfo(source).lastModified().addMSecs(
                         -QFileInfo(source).lastModified().time().msec()));
        }
    }
}

void TestLrzsz::damagedLine_data() {
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<Way>("way");
    QTest::addColumn<TransferLine::Damage>("damage");
    QTest::addColumn<int>("size");
    // At one byte in 2000 the sizes give plenty of hits: about 16 for 32768 bytes, 33 for 65536
    // and 131 for 262144.
    const auto drop = TransferLine::Damage::Drop;
    const auto corrupt = TransferLine::Damage::Corrupt;
    QTest::newRow("xmodem-crc-send-corrupt")
        << Protocol::XmodemCrc << Way::Send << corrupt << 65536;
    QTest::newRow("xmodem-crc-receive-corrupt")
        << Protocol::XmodemCrc << Way::Receive << corrupt << 65536;
    QTest::newRow("xmodem-crc-receive-drop")
        << Protocol::XmodemCrc << Way::Receive << drop << 32768;
    QTest::newRow("ymodem-send-corrupt") << Protocol::Ymodem << Way::Send << corrupt << 65536;
    QTest::newRow("ymodem-receive-corrupt") << Protocol::Ymodem << Way::Receive << corrupt << 65536;
    QTest::newRow("ymodem-receive-drop") << Protocol::Ymodem << Way::Receive << drop << 32768;
    QTest::newRow("zmodem-send-corrupt") << Protocol::Zmodem << Way::Send << corrupt << 262144;
    QTest::newRow("zmodem-send-drop") << Protocol::Zmodem << Way::Send << drop << 262144;
    QTest::newRow("zmodem-receive-corrupt")
        << Protocol::Zmodem << Way::Receive << corrupt << 262144;
    QTest::newRow("zmodem-receive-drop") << Protocol::Zmodem << Way::Receive << drop << 262144;
}

// The relay damages the data's way (one byte in 2000): the file still
// arrives exact, and the retries are counted.
void TestLrzsz::damagedLine() {
    QFETCH(Protocol, protocol);
    QFETCH(Way, way);
    QFETCH(TransferLine::Damage, damage);
    QFETCH(int, size);
    QTemporaryDir here, there;
    const QByteArray bytes = pseudoRandomBytes(size, 77);
    const QString name = QStringLiteral("in.bin");
    const QString source = QDir(way == Way::Send ? here.path() : there.path()).filePath(name);
    writeFile(source, bytes);
    const QString intoDir = way == Way::Send ? there.path() : here.path();

    Setup s = setUp(protocol, way, {way == Way::Send ? source : name}, intoDir);
    TransferLine line;
    // The last argument picks the direction the data flows in, so the answers going the other way
    // stay intact. A 128-byte CRC block takes 133 bytes on the line and is hit about once in 15;
    // one of 1024 takes 1029 and is hit about two times in five.
    line.setDamage(damage, 2000, way == Way::Receive);
    line.startPeer(s.program, s.arguments, there.path());
    // Twice the limit of eachWay(): a dropped byte leaves a block short, which the receiver may
    // notice only by waiting.
    QVERIFY2(line.run(*s.session, 240s), qPrintable(describe(*s.session, line)));
    QVERIFY2(s.session->state() == TransferState::Succeeded,
             qPrintable(describe(*s.session, line)));
    QVERIFY2(line.peerExitCode() == 0, qPrintable(describe(*s.session, line)));
    verifyArrived(protocol, arrivedPath(protocol, intoDir, name), bytes);
    // Without this and the next check the test would also pass on a line that damaged nothing.
    QVERIFY(line.damaged() > 0);
    QVERIFY2(s.session->progress().retries > 0, qPrintable(describe(*s.session, line)));
}

void TestLrzsz::pacedLine_data() {
    QTest::addColumn<Protocol>("protocol");
    QTest::newRow("ymodem-send") << Protocol::Ymodem;
    QTest::newRow("zmodem-send") << Protocol::Zmodem;
}

// A relay paces the line to 115200 baud (11520 bytes a second, 8N1), as a
// real serial line would: the file still arrives whole and exact.
void TestLrzsz::pacedLine() {
    QFETCH(Protocol, protocol);
    QTemporaryDir here, there;
    const QByteArray bytes = pseudoRandomBytes(100'000, 31);
    const QString source = QDir(here.path()).filePath(QStringLiteral("in.bin"));
    writeFile(source, bytes);

    Setup s = setUp(protocol, Way::Send, {source}, there.path());
    TransferLine line;
    // 100,000 bytes need at least 8.7 s at this rate, well within the limit. Retries are not
    // checked here, only that the file is whole.
    line.setPacing(11520);
    line.startPeer(s.program, s.arguments, there.path());
    QVERIFY2(line.run(*s.session, 120s), qPrintable(describe(*s.session, line)));
    QVERIFY2(s.session->state() == TransferState::Succeeded,
             qPrintable(describe(*s.session, line)));
    QVERIFY2(line.peerExitCode() == 0, qPrintable(describe(*s.session, line)));
    verifyArrived(protocol, arrivedPath(protocol, there.path(), QStringLiteral("in.bin")), bytes);
}

void TestLrzsz::cancel_data() {
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("fromHere");
    for (Protocol p : {Protocol::XmodemCrc, Protocol::Ymodem, Protocol::Zmodem}) {
        for (Way w : {Way::Send, Way::Receive}) {
            // lrzsz's own cancel (on SIGINT) is not reliably sent before it
            // ends: the other side's CAN CAN is tested against our own
            // sessions (tst_transferrules).
            for (bool here : {true})
                QTest::addRow("%s-%s-by-%s", protocolName(p), w == Way::Send ? "send" : "receive",
                              here ? "us" : "peer")
                    << p << w << here;
        }
    }
}

// Either side's cancel ends both: the other one stops soon, the file that
// was arriving is kept under .part.
void TestLrzsz::cancel() {
    QFETCH(Protocol, protocol);
    QFETCH(Way, way);
    QFETCH(bool, fromHere);
    QTemporaryDir here, there;
    // 32 MiB is 512 times the 65536 bytes after which the cancel comes, so the transfer is still
    // far from its end at that point.
    const QByteArray bytes = pseudoRandomBytes(32 << 20, 5);
    const QString name = QStringLiteral("big.bin");
    const QString source = QDir(way == Way::Send ? here.path() : there.path()).filePath(name);
    writeFile(source, bytes);
    const QString intoDir = way == Way::Send ? there.path() : here.path();

    Setup s = setUp(protocol, way, {way == Way::Send ? source : name}, intoDir);
    TransferLine line;
    line.startPeer(s.program, s.arguments, there.path());
    // The callback runs on every turn of the line; this flag makes the cancel happen once.
    bool cancelled = false;
    const bool ran = line.run(*s.session, 60s, [&](qint64, TransferSession &session) {
        // Waiting for 64 KiB puts the cancel in the middle of the file's data, not in the opening
        // exchange, so that there is a partial file to keep.
        if (cancelled || session.progress().bytesDone < 65536)
            return;
        cancelled = true;
        if (fromHere)
            session.cancel();
        else
            line.signalPeer(SIGINT);
    });
    QVERIFY2(ran, qPrintable(describe(*s.session, line)));
    // run() also returns true when the transfer simply ends, so this shows that the cancel was
    // really asked for.
    QVERIFY(cancelled);
    QCOMPARE(s.session->state(), TransferState::Cancelled);
    QCOMPARE(s.session->end(),
             fromHere ? TransferEnd::CancelledHere : TransferEnd::CancelledByPeer);
    // It ended by itself and said it failed; the line's kill would give -1.
    QVERIFY2(line.peerExited() && line.peerExitCode() > 0, qPrintable(describe(*s.session, line)));
    // Only our own receiver's leftovers are checked. The partial file has to be shorter than the
    // source, and nothing may stand under the final name, where it would pass for a complete file.
    if (way == Way::Receive) {
        const QStringList parts = s.session->partFiles();
        QCOMPARE(parts.size(), 1);
        QVERIFY(parts.first().endsWith(QStringLiteral(".part")));
        QVERIFY(QFileInfo(parts.first()).size() < bytes.size());
        QVERIFY(!QFileInfo::exists(arrivedPath(protocol, intoDir, name)));
    }
}

void TestLrzsz::batchOfThree_data() {
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<Way>("way");
    // XMODEM has no rows here, since it carries one nameless file per transfer.
    for (Protocol p : {Protocol::Ymodem, Protocol::Zmodem})
        QTest::addRow("%s-send", protocolName(p)) << p << Way::Send;
}

void TestLrzsz::batchOfThree() {
    QFETCH(Protocol, protocol);
    QFETCH(Way, way);
    QTemporaryDir here, there;
    const QStringList names{QStringLiteral("one.bin"), QStringLiteral("two.txt"),
                            QStringLiteral("three")};
    // The empty file stands between two others, so the sender has to go on to the next file
    // without having sent any data. 70001 is no multiple of a block length.
    const QList<int> sizes{1000, 0, 70001};
    QStringList args;
    for (int i = 0; i < 3; ++i) {
        const QString source =
            QDir(way == Way::Send ? here.path() : there.path()).filePath(names[i]);
        // The seed depends on the position, so files that swapped contents would be noticed. The
        // loop at the end makes the same bytes again from the same seeds.
        writeFile(source, pseudoRandomBytes(sizes[i], quint32(i + 1)));
        args << (way == Way::Send ? source : names[i]);
    }
    const QString intoDir = way == Way::Send ? there.path() : here.path();
    Setup s = setUp(protocol, way, args, intoDir);
    TransferLine line;
    line.startPeer(s.program, s.arguments, there.path());
    QVERIFY2(line.run(*s.session, 60s), qPrintable(describe(*s.session, line)));
    QVERIFY2(s.session->state() == TransferState::Succeeded,
             qPrintable(describe(*s.session, line)));
    QCOMPARE(line.peerExitCode(), 0);
    for (int i = 0; i < 3; ++i)
        verifyArrived(protocol, QDir(intoDir).filePath(names[i]),
                      pseudoRandomBytes(sizes[i], quint32(i + 1)));
    // File numbers count from 1, so the last of three leaves 3.
    QCOMPARE(s.session->progress().fileNumber, 3);
}

void TestLrzsz::zmodemAutoStart_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("sz-on-the-device") << QStringLiteral("sz");
    QTest::newRow("rz-on-the-device") << QStringLiteral("rz");
}

// The device starts: its sz's ZRQINIT or its rz's ZRINIT is found in the
// received bytes, and the matching session takes over.
void TestLrzsz::zmodemAutoStart() {
    QFETCH(QString, program);
    QTemporaryDir here, there;
    const QByteArray bytes = pseudoRandomBytes(200'000, 9);
    // Decides which side holds the file, what the detector should find and which session answers.
    const bool deviceSends = program == u"sz";
    writeFile(QDir(deviceSends ? there.path() : here.path()).filePath(QStringLiteral("f.bin")),
              bytes);
    TransferLine line;
    line.startPeer(program, deviceSends ? QStringList{QStringLiteral("f.bin")} : QStringList{},
                   there.path());
    ZmodemDetector detector;
    ZmodemDetector::Found found = ZmodemDetector::Found::Nothing;
    line.readUntil(
        [&](const QByteArray &got) {
            // Each call is judged afresh: reset() drops what an earlier scan left behind, so the
            // result depends on this `got` alone.
            detector.reset();
            found = detector.scan(got);
            return found != ZmodemDetector::Found::Nothing;
        },
        15s);
    // If the 15 s pass without a find, `found` is still Nothing and the test stops here.
    QCOMPARE(found, deviceSends ? ZmodemDetector::Found::SenderStarting
                                : ZmodemDetector::Found::ReceiverWaiting);
    // The bytes that gave the device away were taken by readUntil() and are not handed on, so the
    // new session has to make contact without them.
    std::unique_ptr<TransferSession> session;
    if (deviceSends)
        session = std::make_unique<ZmodemReceiver>(here.path());
    else
        session = std::make_unique<ZmodemSender>(
            QList<SendFile>{{QDir(here.path()).filePath(QStringLiteral("f.bin")), {}}});
    QVERIFY2(line.run(*session, 60s), qPrintable(describe(*session, line)));
    QVERIFY2(session->state() == TransferState::Succeeded, qPrintable(describe(*session, line)));
    verifyArrived(Protocol::Zmodem,
                  QDir(deviceSends ? here.path() : there.path()).filePath(QStringLiteral("f.bin")),
                  bytes);
}

void TestLrzsz::driverOverASerialPort_data() {
    QTest::addColumn<bool>("weSend");
    QTest::newRow("zmodem-send") << true;
    QTest::newRow("zmodem-receive") << false;
}

// The driver runs a session over any QIODevice with its own timer: here a
// QSerialPort on the pty, lrzsz on the other side.
void TestLrzsz::driverOverASerialPort() {
    QFETCH(bool, weSend);
    QTemporaryDir here, there;
    const QByteArray bytes = pseudoRandomBytes(300'000, 21);
    writeFile(QDir(weSend ? here.path() : there.path()).filePath(QStringLiteral("p.bin")), bytes);
    TransferLine line;
    std::unique_ptr<TransferSession> session;
    if (weSend) {
        session = std::make_unique<ZmodemSender>(
            QList<SendFile>{{QDir(here.path()).filePath(QStringLiteral("p.bin")), {}}});
        // lrzsz sits on the master side this time, which leaves the slave's path free for the
        // QSerialPort below. The line does not read or run a session meanwhile.
        line.startMasterPeer(QStringLiteral("rz"), {}, there.path());
    } else {
        session = std::make_unique<ZmodemReceiver>(here.path());
        line.startMasterPeer(QStringLiteral("sz"), {QStringLiteral("p.bin")}, there.path());
    }
    QSerialPort port(line.slavePath());
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    // The driver takes over the session, so from here on it is reached through driver.session().
    // The port is only lent and has to outlive the driver, which the order of declaration ensures.
    TransferDriver driver(std::move(session), &port);
    bool finished = false;
    // Connected before start(), so that the signal cannot be missed.
    connect(&driver, &TransferDriver::finished, this, [&] { finished = true; });
    driver.start();
    // Unlike a plain wait, this macro keeps the event loop running, which the driver's timer and
    // the port both depend on.
    QTRY_VERIFY_WITH_TIMEOUT(finished, 60'000);
    QVERIFY2(driver.session().state() == TransferState::Succeeded,
             qPrintable(driver.session().detail()));
    // A finished session may still have its last bytes in the port's buffer, and those go out only
    // while events are handled. They have to be gone before wait(), or lrzsz could sit waiting for
    // the end of the session.
    QTRY_VERIFY_WITH_TIMEOUT(port.bytesToWrite() == 0, 10'000);
    QVERIFY(line.wait(15s));
    verifyArrived(Protocol::Zmodem,
                  QDir(weSend ? there.path() : here.path()).filePath(QStringLiteral("p.bin")),
                  bytes);
}

// A QCoreApplication is enough: it provides the event loop without needing a display.
QTEST_GUILESS_MAIN(TestLrzsz)
#include "tst_lrzsz.moc"
