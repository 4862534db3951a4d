// The real MSComm over pseudo-terminals where Linux differs from Windows (what
// MSComm promises on any device is in tst_serialcontrol): COM1 is pointed at a
// pty slave and the test plays the device on the master side. Exclusivity and
// permissions are checked against a second program (hold_device).

#include "CommErrorOf.h"
#include "PseudoRandomBytes.h"
#include "PtyLineSpeed.h"
#include "PtyPair.h"
#include "SecondProgram.h"
#include "comm/MSComm.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The variable must be set before the port is opened, not before the MSComm is made: one test
// below builds its MSComm first and still opens the pty. encodeName gives the path as the bytes
// the file system uses.
void pointCom1At(const QString &device) {
    qputenv("KELVORA_COM1", QFile::encodeName(device));
}

// errorOf runs the call and returns the error's number, 0 when there was none. A QVERIFY in a
// helper would only leave the helper and let the test run on with a closed port; qFatal ends the
// whole program instead, so a caller can rely on an open port afterwards.
void openOrFail(MSComm &comm) {
    QString detail;
    const int number = errorOf([&] { comm.setPortOpen(true); }, &detail);
    if (number != 0)
        qFatal("could not open COM1: %d %s", number, qPrintable(detail));
}

} // namespace

// Each test builds its own PtyPair first and its MSComm after it, so the port is destroyed while
// its pty still exists. The only state the tests share is the process environment, which init and
// cleanup reset. A slot ending in _data fills the table of rows for the test of the same name.
class tst_MSComm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds init and cleanup by name and calls them around each test function, and around
    // each row where there is a table.
    void init();
    void cleanup();

    void startsWithTheSetUpProperties();
    void refusesChangesThatNeedItClosed();

    void limitsReadsToInputLen();
    void raisesNoOnCommWithoutRThreshold();
    void keepsEveryByteBeyondInBufferSize();
    void closingKeepsWhatWasNotTaken();
    void closingRaisesOnCommForWhatIsLeft();
    void switchingModesKeepsEveryByte();

    void reportsMissingDevice_data();
    void reportsMissingDevice();
    void refusesDeviceHeldElsewhere_data();
    void refusesDeviceHeldElsewhere();
    void keepsOthersOut_data();
    void keepsOthersOut();
    void reportsPermissionDenied_data();
    void reportsPermissionDenied();

    void carriesTenMegabytesBothWays();
    void boundsInputNobodyTakes();
    void reopeningDuringAFloodKeepsEveryRead();
};

// Settings from the developer's shell or an earlier test would otherwise decide which device a COM
// number means. KELVORA_COM5 is not in the list, so the test that sets it has to unset it itself.
void tst_MSComm::init() {
    for (const char *name : {"KELVORA_COM1", "KELVORA_COM2", "KELVORA_COM3", "KELVORA_COM4"})
        qunsetenv(name);
}

// Also runs after a failed test, so no variable keeps naming a pty that is gone.
void tst_MSComm::cleanup() {
    init();
}

void tst_MSComm::startsWithTheSetUpProperties() {
    MSComm comm;
    QCOMPARE(comm.CommPort(), qint16(1));
    QCOMPARE(comm.Settings(), u"9600,N,8,1"_s);
    QCOMPARE(comm.PortOpen(), false);
    QCOMPARE(comm.InBufferSize(), qint16(1024));
    QCOMPARE(comm.OutBufferSize(), qint16(1024));
    QCOMPARE(comm.InputMode(), CommInputMode::Binary);
    QCOMPARE(comm.InputLen(), qint16(0));
    QCOMPARE(comm.InBufferCount(), 0);
    QCOMPARE(comm.SThreshold(), qint16(1));
    QCOMPARE(comm.RThreshold(), qint16(1));
    QCOMPARE(comm.CommEvent(), CommEventCode::None);
    QCOMPARE(comm.OutBufferCount(), qint64(0));
    // With nothing received, Input gives an empty QByteArray, not an invalid QVariant, so a caller
    // in binary mode can convert it without asking first.
    const QVariant nothing = comm.Input();
    QCOMPARE(nothing.metaType(), QMetaType::fromType<QByteArray>());
    QVERIFY(nothing.toByteArray().isEmpty());

    // Values it cannot take are refused and leave the property as it was.
    QCOMPARE(errorOf([&] { comm.setSettings(u"9600,N,8"_s); }), 380);
    // Each refused value is followed by a look at the property where it matters: a setter that
    // stored first and checked later would pass the error check and fail here.
    QCOMPARE(comm.Settings(), u"9600,N,8,1"_s);
    QCOMPARE(errorOf([&] { comm.setInputMode(2); }), 380);
    QCOMPARE(comm.InputMode(), CommInputMode::Binary);
    QCOMPARE(errorOf([&] { comm.setInputLen(-1); }), 380);
    QCOMPARE(errorOf([&] { comm.setInBufferCount(5); }), 380);
    QCOMPARE(errorOf([&] { comm.setRThreshold(-1); }), 380);
    QCOMPARE(comm.RThreshold(), qint16(1));

    // Without any configuration the port opens, at 9600,N,8,1.
    PtyPair pty;
    // The variable is set after comm was constructed, so this also shows that the device is looked
    // up when the port opens.
    pointCom1At(pty.slavePath());
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    QVERIFY(comm.PortOpen());
    // On Linux both ends of a pty share one set of terminal settings, so the speed the port set on
    // the slave can be read from the master.
    QCOMPARE(ptyLineSpeed(pty.masterFd()), 9600u);
}

void tst_MSComm::refusesChangesThatNeedItClosed() {
    PtyPair pty;
    pointCom1At(pty.slavePath());
    MSComm comm;
    openOrFail(comm);
    QString detail;
    // The port number may only change while the port is closed. The refusal carries 8005 and a
    // detail that names both the COM number and the device it stands for.
    QCOMPARE(errorOf([&] { comm.setCommPort(2); }, &detail), 8005);
    QVERIFY2(detail.startsWith(u"COM1 (%1): "_s.arg(pty.slavePath())), qPrintable(detail));
    QCOMPARE(comm.CommPort(), qint16(1));
    // A second open is an error, not a silent success, and must not close the port that is already
    // open.
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 8005);
    QVERIFY(comm.PortOpen());
    // The receive handler switches the input mode on an open port.
    QCOMPARE(errorOf([&] { comm.setInputMode(CommInputMode::Text); }), 0);
    QCOMPARE(comm.InputMode(), CommInputMode::Text);
    // The port is still usable.
    QCOMPARE(errorOf([&] { comm.setOutput(u"ok"_s); }), 0);
    QCOMPARE(pty.readWhileRunning(2, 10s), "ok"_ba);
}

// Ten bytes are read in slices of InputLen: "0123" leaves 6, "4567" leaves "89". Two more bytes
// make 4, and the next slice, "89ab", spans both arrivals. A read of the empty buffer gives an
// empty array, and InputLen 0 means everything that waits.
void tst_MSComm::limitsReadsToInputLen() {
    PtyPair pty;
    pointCom1At(pty.slavePath());
    MSComm comm;
    // Threshold 0 turns the receive events off, so the bytes pile up and the count can be watched
    // without a handler taking them. QTRY_COMPARE runs the event loop until the count is reached.
    comm.setRThreshold(0);
    openOrFail(comm);
    QVERIFY(pty.write("0123456789"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 10);
    comm.setInputLen(4);
    QCOMPARE(comm.Input().toByteArray(), "0123"_ba);
    QCOMPARE(comm.InBufferCount(), 6);
    QCOMPARE(comm.Input().toByteArray(), "4567"_ba);
    QVERIFY(pty.write("ab"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 4);
    QCOMPARE(comm.Input().toByteArray(), "89ab"_ba);
    QCOMPARE(comm.Input().toByteArray(), QByteArray());
    comm.setInputLen(0);
    QVERIFY(pty.write("cdefghij"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 8);
    QCOMPARE(comm.Input().toByteArray(), "cdefghij"_ba);
}

void tst_MSComm::raisesNoOnCommWithoutRThreshold() {
    PtyPair pty;
    pointCom1At(pty.slavePath());
    MSComm comm;
    comm.setRThreshold(0);
    openOrFail(comm);
    QSignalSpy events(&comm, &SerialControl::OnComm);
    QVERIFY(pty.write("abc"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 3);
    // Sent only after the first three bytes were counted, so the port sees at least two separate
    // arrivals and has two chances to raise an event it should not.
    QVERIFY(pty.write("de"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 5);
    QCOMPARE(events.count(), 0);

    // Switched on again, the next arrival raises it and everything waiting is there.
    comm.setRThreshold(1);
    QVERIFY(pty.write("f"_ba));
    // The event comes with "f", but Input also returns the five bytes that arrived while events
    // were off: the threshold decides about the signal, not about what is kept.
    QTRY_VERIFY(events.count() > 0);
    QCOMPARE(comm.CommEvent(), CommEventCode::Receive);
    QCOMPARE(comm.Input().toByteArray(), "abcdef"_ba);
}

void tst_MSComm::keepsEveryByteBeyondInBufferSize() {
    PtyPair pty;
    pointCom1At(pty.slavePath());
    MSComm comm;
    comm.setInBufferSize(1024);
    comm.setRThreshold(0);
    openOrFail(comm);
    // About 293 times the InBufferSize of 1024. The property does not limit what is held, and
    // nothing is dropped or overwritten when the count passes it.
    const QByteArray bytes = pseudoRandomBytes(300 * 1000, 7);
    // A pty holds far less than this, so the port has to keep reading while the block is written;
    // a plain write could not place it all.
    QVERIFY(pty.writeWhileRunning(bytes, 30s));
    QTRY_COMPARE(comm.InBufferCount(), int(bytes.size()));
    QVERIFY(comm.Input().toByteArray() == bytes);
    QCOMPARE(comm.InBufferCount(), 0);
}

// A character cut in two by closing must not be completed by the next session. The bytes are e4 b8
// before the close and ad after it, which together would be one valid UTF-8 character. A decoder
// that kept its state over the reopen would return that character instead of the replacement
// characters expected at the end.
void tst_MSComm::closingKeepsWhatWasNotTaken() {
    PtyPair pty;
    pointCom1At(pty.slavePath());
    MSComm comm;
    comm.setRThreshold(0);
    comm.setInputMode(CommInputMode::Text);
    openOrFail(comm);
    QVERIFY(pty.write(QByteArray::fromHex("41e4b8")));
    QTRY_COMPARE(comm.InBufferCount(), 3);
    // Two bytes are taken, 41 and e4. The first gives "A", the second only begins a character and
    // stays with the decoder. InBufferCount leaves such a byte out, so it drops from 3 to 1, not
    // to 0.
    comm.setInputLen(2);
    QCOMPARE(comm.Input().toString(), u"A"_s); // e4 held by the decoder, b8 waiting
    QCOMPARE(comm.InBufferCount(), 1);

    comm.setPortOpen(false);
    // Closing puts e4 back in front of b8, so the count rises from 1 to 2 although nothing
    // arrived.
    QCOMPARE(comm.InBufferCount(), 2);
    // The next port's bytes do not finish the old character.
    openOrFail(comm);
    // The literal is split because a hex escape takes every hex digit that follows, and B is one:
    // "\xadB" would be read as a single escape.
    QVERIFY(pty.write("\xad"
                      "B"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 4);
    comm.setInputLen(0);
    // InputLen 0 asks for everything, yet the read stops where the old session ended; the two new
    // bytes need a second call. The expected text comes from decoding e4 b8 alone, so it holds
    // however many replacement characters Qt makes of them.
    QCOMPARE(comm.Input().toString(), QString::fromUtf8("\xe4\xb8"));
    QCOMPARE(comm.Input().toString(), u"\uFFFDB"_s);
    QCOMPARE(comm.InBufferCount(), 0);
}

// The byte e4 is left in the decoder after "A" was read. No further byte can complete it once the
// port is closed, so closing has to announce it with one more receive event; otherwise a program
// that reads only in its handler would never see it.
void tst_MSComm::closingRaisesOnCommForWhatIsLeft() {
    PtyPair pty;
    pointCom1At(pty.slavePath());
    MSComm comm;
    comm.setInputMode(CommInputMode::Text);
    QSignalSpy events(&comm, &SerialControl::OnComm);
    openOrFail(comm);
    QVERIFY(pty.write("A\xe4"_ba));
    QTRY_VERIFY(events.count() >= 1);
    QCOMPARE(comm.Input().toString(), u"A"_s);
    // Taken as a base because the two bytes may arrive in one read or in two, so the number of
    // events so far is not fixed. Only the single event after the close is checked exactly.
    const qsizetype before = events.count();
    comm.setPortOpen(false);
    QTRY_COMPARE(events.count(), before + 1);
    QCOMPARE(comm.CommEvent(), CommEventCode::Receive);
    QCOMPARE(comm.Input().toString(), u"\uFFFD"_s);
    QCOMPARE(comm.InBufferCount(), 0);
}

// After the text read the decoder holds e4 b8. When the mode changes to binary those two bytes
// must come out ahead of the new ones, unchanged and in order.
void tst_MSComm::switchingModesKeepsEveryByte() {
    PtyPair pty;
    pointCom1At(pty.slavePath());
    MSComm comm;
    comm.setRThreshold(0);
    comm.setInputMode(CommInputMode::Text);
    openOrFail(comm);
    QVERIFY(pty.write(QByteArray::fromHex("41e4b8")));
    QTRY_COMPARE(comm.InBufferCount(), 3);
    QCOMPARE(comm.Input().toString(), u"A"_s);
    // The unfinished character's bytes come out as bytes.
    comm.setInputMode(CommInputMode::Binary);
    QVERIFY(pty.write(QByteArray::fromHex("ad42")));
    // Only ad and 42 are counted, while the next Input returns four bytes: the two the decoder
    // held are not part of InBufferCount but are given first. Code that sizes a buffer by the
    // count has to allow for that.
    QTRY_COMPARE(comm.InBufferCount(), 2);
    QCOMPARE(comm.Input().toByteArray().toHex(' '), "e4 b8 ad 42"_ba);
}

void tst_MSComm::reportsMissingDevice_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("KELVORA_COM1 names no file") << u"missing path"_s;
    QTest::newRow("COM5") << u"port 5"_s;
    QTest::newRow("COM0") << u"port 0"_s;
    QTest::newRow("COM-1") << u"port -1"_s;
}

// The rows fail at different steps. A path without a file and port 5 are accepted as settings and
// fail at the open; ports 0 and -1 are already refused by setCommPort, which leaves the port at 1.
// All of them end in 8002 with the port closed.
void tst_MSComm::reportsMissingDevice() {
    QFETCH(QString, kind);
    PtyPair pty;
    MSComm comm;
    QString detail;
    int number = 0;
    if (kind == u"missing path"_s) {
        pointCom1At(u"/dev/kelvora-no-such-device"_s);
        number = errorOf([&] { comm.setPortOpen(true); }, &detail);
        QVERIFY2(detail.startsWith(u"COM1 (/dev/kelvora-no-such-device): "_s), qPrintable(detail));
    } else if (kind == u"port 5"_s) {
        // The variable names a working pty, so the refusal can only come from the port number, not
        // from a device that is not there.
        qputenv("KELVORA_COM5", QFile::encodeName(pty.slavePath()));
        // A guard, because a failing QVERIFY2 returns at once and neither init nor cleanup clears
        // this variable.
        const auto unset = qScopeGuard([] { qunsetenv("KELVORA_COM5"); });
        comm.setCommPort(5);
        number = errorOf([&] { comm.setPortOpen(true); }, &detail);
        QVERIFY2(detail.startsWith(u"COM5"_s), qPrintable(detail));
    } else {
        // The number is the second word of the row's kind: "port -1" gives -1.
        const qint16 port = qint16(kind.section(u' ', 1).toInt());
        number = errorOf([&] { comm.setCommPort(port); }, &detail);
        QCOMPARE(comm.CommPort(), qint16(1));
    }
    QVERIFY2(number == 8002, qPrintable(u"%1 %2"_s.arg(number).arg(detail)));
    QVERIFY(!comm.PortOpen());
}

void tst_MSComm::refusesDeviceHeldElsewhere_data() {
    QTest::addColumn<QString>("holder");
    QTest::addColumn<int>("number");
    QTest::newRow("another program through MSComm") << u"mscomm"_s << 8005;
    QTest::newRow("another program holding flock, as tio and picocom do") << u"flock"_s << 8005;
    QTest::newRow("another MSComm of this process") << u"this process"_s << 8005;
    QTest::newRow("UUCP lock file of a live process") << u"live lock file"_s << 8005;
    // A lock file left by a process that no longer runs must not block the device, so this row
    // expects the open to succeed.
    QTest::newRow("UUCP lock file of a dead process") << u"dead lock file"_s << 0;
}

// Something else takes the device first, then our open must fail with the row's number and succeed
// once the holder lets go. The row with the dead lock file has nothing to release: its first open
// succeeds, and the test goes straight to the traffic check at the end.
void tst_MSComm::refusesDeviceHeldElsewhere() {
    QFETCH(QString, holder);
    QFETCH(int, number);
    PtyPair pty;
    pointCom1At(pty.slavePath());

    std::unique_ptr<SecondProgram> other;
    std::unique_ptr<MSComm> ours;
    const QString lockFile = lockFileOf(pty.slavePath());
    // Removes the file on every way out, a failed check included. Pty names are reused, so a file
    // left behind would count against a later pty with the same name.
    const auto removeLock = qScopeGuard([&] { QFile::remove(lockFile); });
    if (holder.endsWith(u"lock file"_s)) {
        // The open below would overwrite an existing file, and the guard would then delete it, so
        // the test does not start if one is there.
        QVERIFY(!QFile::exists(lockFile));
        QFile lock(lockFile);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // HDB UUCP form: the PID right-aligned in ten columns. PID 1 is alive;
        // no process has a PID past the kernel's limit.
        const qint64 pid = holder.startsWith(u"live"_s) ? 1 : 999999999;
        // For PID 1 this is nine spaces, the digit and a newline. The text reaches the file at the
        // latest when lock is destroyed at the end of this block, before the port is tried.
        lock.write(u"%1\n"_s.arg(pid, 10).toLatin1());
    } else if (holder == u"this process"_s) {
        ours = std::make_unique<MSComm>();
        openOrFail(*ours);
    } else {
        // The constructor returns with the second program's own attempt finished, so number tells
        // whether it really holds the device. Without that check a holder that failed would look
        // like a port that ignores holders.
        other = std::make_unique<SecondProgram>(holder, pty.slavePath(), false);
        QVERIFY2(other->number == 0, qPrintable(other->detail));
    }

    MSComm comm;
    QString detail;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }, &detail), number);
    QCOMPARE(comm.PortOpen(), number == 0);
    if (number != 0) {
        QVERIFY2(detail.startsWith(u"COM1 (%1): "_s.arg(pty.slavePath())), qPrintable(detail));
        // Once the other lets go, the port opens.
        other.reset();
        // Whichever of the holders this row did not use is null or absent, and releasing it does
        // nothing, so the three lines serve all rows.
        ours.reset();
        QFile::remove(lockFile);
        QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    }
    // And it works.
    QVERIFY(pty.write("in"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 2);
    comm.setOutput("out"_ba);
    QCOMPARE(pty.readWhileRunning(3, 10s), "out"_ba);
}

// The rows differ in how the other program asks and in its rights. On Linux a terminal's exclusive
// mode does not stop a privileged process, and flock only stops programs that ask for the lock, so
// one kind of hold passing its row says nothing about the others.
void tst_MSComm::keepsOthersOut_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("unprivileged");
    QTest::newRow("MSComm as root") << u"mscomm"_s << false;
    QTest::newRow("MSComm as nobody") << u"mscomm"_s << true;
    QTest::newRow("flock as root") << u"flock"_s << false;
    QTest::newRow("flock as nobody") << u"flock"_s << true;
}

void tst_MSComm::keepsOthersOut() {
    QFETCH(QString, mode);
    QFETCH(bool, unprivileged);
    // Changing to another user takes root, so these rows are skipped for an ordinary user while
    // the root-named rows still run, under the user's own rights.
    if (unprivileged && ::geteuid() != 0)
        QSKIP("needs root: the second program is started as nobody with setpriv");
    PtyPair pty;
    pointCom1At(pty.slavePath());
    // Open to everyone, so that only our hold can keep the other out.
    QCOMPARE(::chmod(QFile::encodeName(pty.slavePath()).constData(), 0666), 0);

    MSComm comm;
    openOrFail(comm);
    {
        // The block ends the second program before the hold is checked, so what its exit does to
        // the device is covered too.
        SecondProgram other(mode, pty.slavePath(), unprivileged);
        QVERIFY2(other.number == 8005, qPrintable(u"%1 %2"_s.arg(other.number).arg(other.detail)));
    }
    // Its attempt did not disturb our hold.
    QVERIFY(comm.PortOpen());
    comm.setOutput("still ours"_ba);
    QCOMPARE(pty.readWhileRunning(10, 10s), "still ours"_ba);
    {
        // A second attempt, after a refusal and some output, shows that neither of them loosened
        // the hold.
        SecondProgram other(mode, pty.slavePath(), unprivileged);
        QVERIFY2(other.number == 8005, qPrintable(u"%1 %2"_s.arg(other.number).arg(other.detail)));
    }

    // Let go, and the other gets it.
    comm.setPortOpen(false);
    // The counterpart to the refusals: the same program with the same rights succeeds now, so it
    // was our hold that kept it out and not a fault in the setup.
    SecondProgram other(mode, pty.slavePath(), unprivileged);
    QVERIFY2(other.number == 0, qPrintable(u"%1 %2"_s.arg(other.number).arg(other.detail)));
}

// The hint names the group to join only when that group may use the device.
void tst_MSComm::reportsPermissionDenied_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("hint"); // what the detail ends with
    // Both %1 are replaced by one arg call, since arg fills every place with the lowest number.
    const QString join = u"; the device belongs to the group %1: sudo usermod -aG %1 \"$USER\", "
                         u"then log in again"_s;
    QTest::newRow("dialout 0660") << u"dialout"_s << 0660 << join.arg(u"dialout"_s);
    QTest::newRow("uucp 0660") << u"uucp"_s << 0660 << join.arg(u"uucp"_s);
    QTest::newRow("root 0600") << u"root"_s << 0600
                               << u"; the device is root's, group root, mode 0600"_s;
    // The group may read and write here, yet no advice to join is expected: membership of root is
    // not suggested.
    QTest::newRow("root 0660") << u"root"_s << 0660
                               << u"; the device is root's, group root, mode 0660"_s;
    QTest::newRow("dialout 0600") << u"dialout"_s << 0600
                                  << u"; the device is root's, group dialout, mode 0600"_s;
    // Mode 0620 lets the group write but not read. A port needs both, so joining tty would not
    // help and the hint only describes the device.
    QTest::newRow("tty 0620") << u"tty"_s << 0620
                              << u"; the device is root's, group tty, mode 0620"_s;
}

void tst_MSComm::reportsPermissionDenied() {
    QFETCH(QString, group);
    QFETCH(int, mode);
    QFETCH(QString, hint);
    if (::geteuid() != 0)
        QSKIP("needs root: the device is given to root with chown, then tried as nobody");
    // The entry lives in storage that the next group lookup may overwrite, so it is used before
    // anything else asks for a group.
    const struct group *entry = ::getgrnam(group.toLatin1().constData());
    QVERIFY2(entry, qPrintable(u"no group %1 on this machine"_s.arg(group)));
    PtyPair pty;
    const QByteArray path = QFile::encodeName(pty.slavePath());
    // With root as owner, nobody falls under the group or other bits, and none of the modes in the
    // table gives others any access.
    QCOMPARE(::chown(path.constData(), 0, entry->gr_gid), 0);
    QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
    // The attempt has to be made by another user because this test runs as root, whom the mode
    // bits would not stop.
    SecondProgram other(u"mscomm"_s, pty.slavePath(), true);
    QVERIFY2(other.number == 8010, qPrintable(u"%1 %2"_s.arg(other.number).arg(other.detail)));
    QVERIFY2(other.detail.startsWith(u"COM1 (%1): "_s.arg(pty.slavePath())),
             qPrintable(other.detail));
    QVERIFY2(other.detail.endsWith(hint), qPrintable(other.detail));
}

// Both directions run at once in a single thread. Each turn of the loop writes what the pty
// accepts, queues output while there is room, reads what has arrived and then lets the port work.
// None of the steps may wait for the others, or a full buffer on one side would stall both.
void tst_MSComm::carriesTenMegabytesBothWays() {
    constexpr qsizetype kTotal = 10 * 1000 * 1000;
    const QByteArray toDevice = pseudoRandomBytes(kTotal, 0x12345678u);
    const QByteArray fromDevice = pseudoRandomBytes(kTotal, 0x9abcdef0u);

    PtyPair pty;
    pointCom1At(pty.slavePath());
    MSComm comm;
    comm.setSettings(u"115200,N,8,1"_s);
    openOrFail(comm);

    QCryptographicHash receivedByProgram(QCryptographicHash::Sha256);
    qsizetype receivedByProgramCount = 0;
    // The bytes are hashed and counted as they come, so order and content are checked without
    // keeping a second copy.
    connect(&comm, &SerialControl::OnComm, &comm, [&] {
        const QByteArray bytes = comm.Input().toByteArray();
        receivedByProgramCount += bytes.size();
        receivedByProgram.addData(bytes);
    });
    QCryptographicHash receivedByDevice(QCryptographicHash::Sha256);
    qsizetype receivedByDeviceCount = 0;

    qsizetype sentByDevice = 0;
    qsizetype sentByProgram = 0;
    const int master = pty.masterFd();
    QElapsedTimer clock;
    clock.start();
    // If a transfer stalls, the loop ends here and the count comparisons below show which
    // direction fell short.
    const QDeadlineTimer end(120s);
    while ((receivedByDeviceCount < kTotal || receivedByProgramCount < kTotal) &&
           !end.hasExpired()) {
        if (sentByDevice < kTotal) {
            // The write may take fewer bytes than offered, so sentByDevice moves by what was
            // accepted. A full pty answers EAGAIN, and the next turn tries again.
            const ssize_t n = ::write(master, fromDevice.constData() + sentByDevice,
                                      size_t(std::min<qsizetype>(65536, kTotal - sentByDevice)));
            if (n > 0)
                sentByDevice += n;
            else
                QVERIFY2(errno == EAGAIN || errno == EINTR, strerror(errno));
        }
        if (sentByProgram < kTotal) {
            // That makes 38 chunks of 262144 bytes and a last one of 38528.
            const qsizetype chunk = std::min<qsizetype>(256 * 1024, kTotal - sentByProgram);
            // Output beyond kOutputBound is refused with an error, so a chunk is handed over only
            // when all of it fits.
            if (comm.OutBufferCount() + chunk <= kOutputBound) {
                comm.setOutput(toDevice.sliced(sentByProgram, chunk));
                sentByProgram += chunk;
            }
        }
        const QByteArray got = pty.read(kTotal - receivedByDeviceCount, 0ms);
        receivedByDeviceCount += got.size();
        receivedByDevice.addData(got);
        // Without this neither the queued output nor the OnComm handler would get a turn, since
        // the loop never returns to Qt.
        QCoreApplication::processEvents();
    }
    const qint64 ms = clock.elapsed();

    // Counts come before hashes: a wrong count means lost or extra bytes, a wrong hash with the
    // right count means changed or reordered ones.
    QCOMPARE(receivedByDeviceCount, kTotal);
    QCOMPARE(receivedByProgramCount, kTotal);
    QCOMPARE(receivedByDevice.result().toHex(),
             QCryptographicHash::hash(toDevice, QCryptographicHash::Sha256).toHex());
    QCOMPARE(receivedByProgram.result().toHex(),
             QCryptographicHash::hash(fromDevice, QCryptographicHash::Sha256).toHex());
    qInfo("10 MB each way in %lld ms", ms);
}

// A handler that takes nothing (the window holds receive events while a
// message box is open): what is held stays within the bound, the device is
// left to hold the rest, and nothing is lost once Input is called again, in
// slices.
void tst_MSComm::boundsInputNobodyTakes() {
    // The 8 MiB above the bound are far more than the 1 MiB of slack allowed below, so the writer
    // cannot finish while nobody takes input.
    constexpr qsizetype kTotal = MSComm::kHeldInputBound + 8 * 1024 * 1024;
    const QByteArray flood = pseudoRandomBytes(kTotal, 0x5eed1234u);
    PtyPair pty;
    pointCom1At(pty.slavePath());
    MSComm comm;
    openOrFail(comm);

    bool taking = false;
    QByteArray got;
    qsizetype largestSlice = 0;
    qint64 mostHeld = 0;
    // While taking is false the handler only records how much is held. Later it takes one slice
    // per event and relies on further events for what remains.
    connect(&comm, &SerialControl::OnComm, &comm, [&] {
        mostHeld = std::max<qint64>(mostHeld, comm.InBufferCount());
        if (!taking)
            return;
        const QByteArray slice = comm.Input().toByteArray();
        largestSlice = std::max(largestSlice, slice.size());
        got += slice;
    });

    std::atomic<qsizetype> written = 0;
    // The writer needs its own thread: it waits in poll when the pty is full, and the main thread
    // must keep running the event loop meanwhile. The main thread reads written at the same time,
    // hence the atomic.
    std::thread device([&] {
        const int fd = pty.masterFd();
        while (written < kTotal) {
            pollfd p{fd, POLLOUT, 0};
            // A pty that stays full for 30 seconds ends the thread, so a port that never reads
            // again fails the size check instead of hanging the test.
            if (::poll(&p, 1, 30000) <= 0)
                return;
            const ssize_t n = ::write(fd, flood.constData() + written, size_t(kTotal - written));
            if (n > 0)
                written += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
        }
    });
    // Destroying a thread that was not joined ends the program. As the last local declared, the
    // guard runs before the pty the thread writes to is destroyed.
    const auto joinDevice = qScopeGuard([&] { device.join(); });

    QTRY_VERIFY_WITH_TIMEOUT(comm.InBufferCount() >= MSComm::kHeldInputBound, 30000);
    // The device has stopped reading: what it holds past the bound is its
    // own small buffer, the rest stays in the kernel or with the writer.
    const qint64 slack = 1024 * 1024;
    QVERIFY2(comm.InBufferCount() <= MSComm::kHeldInputBound + slack,
             qPrintable(QString::number(comm.InBufferCount())));
    // Shows that the standstill reached the sender: the rest was held back, not read and thrown
    // away.
    QVERIFY(written < kTotal);

    taking = true;
    // Called by hand because a port that has stopped reading may have no new arrival to announce.
    // Taking this slice makes room, and the handler takes the rest.
    got += comm.Input().toByteArray();
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), kTotal, 30000);
    QVERIFY(got == flood);
    QVERIFY2(mostHeld <= MSComm::kHeldInputBound + slack, qPrintable(QString::number(mostHeld)));
    // InputLen is 0 here, yet one call gives at most kInputSlice, so a handler must not assume
    // that one Input empties the buffer.
    QVERIFY(largestSlice <= MSComm::kInputSlice);
}

// The open button probes (open, close) and opens again, and 关闭端口
// closes, while the device floods: what the reading thread had taken from the
// line is given by Input and tapped all the same; what the device sent while
// the port was closed waited in the pty for the next open.
void tst_MSComm::reopeningDuringAFloodKeepsEveryRead() {
    constexpr int kReopens = 80;
    // Byte i of the flood: a lost read shifts what follows, so it shows.
    const auto floodByte = [](quint64 i) {
        // Byte 0 is 7 and byte 1 is 38, but byte 256 is 38 again and not 7: the higher parts of
        // the index are mixed in, so the pattern does not simply repeat every 256 bytes and a loss
        // of exactly 256 shows as well.
        return char(quint8((i ^ (i >> 8) ^ (i >> 16) ^ (i >> 24)) * 31u + 7u));
    };
    // Where a stream of received bytes first departs from the flood, or -1.
    struct Checked {
        // Also the index of the next byte expected, which lets the check go on across reads of any
        // length.
        qint64 size = 0;
        qint64 firstWrong = -1;
    };
    const auto check = [&](Checked &c, const QByteArray &bytes) {
        for (char b : bytes) {
            // Only the first departure is recorded, as everything after a lost byte is shifted and
            // would be wrong too. The count goes on regardless.
            if (c.firstWrong < 0 && b != floodByte(quint64(c.size)))
                c.firstWrong = c.size;
            ++c.size;
        }
    };
    PtyPair pty;
    pointCom1At(pty.slavePath());
    MSComm comm;
    Checked got;
    Checked tapped;
    connect(&comm, &SerialControl::OnComm, &comm, [&] { check(got, comm.Input().toByteArray()); });
    // The same flood is checked on a second path: got sees what Input returns, tapped what the
    // received signal carries. Comparing both with the bytes written tells a loss in one from a
    // loss in the other.
    connect(&comm, &SerialControl::received, &comm,
            [&](const QByteArray &bytes, qint64) { check(tapped, bytes); });
    openOrFail(comm);

    std::atomic<qint64> written = 0;
    std::atomic<bool> stop = false;
    // A QVERIFY inside the thread would only return from the lambda, so the thread leaves a flag
    // that the main thread checks after the join.
    std::atomic<bool> failed = false;
    std::thread device([&] {
        const int fd = pty.masterFd();
        QByteArray chunk(4096, Qt::Uninitialized);
        // Starts as if a chunk had just been sent, so the first pass fills one.
        qsizetype sent = chunk.size();
        while (!stop) {
            if (sent == chunk.size()) {
                // A chunk is refilled only when all of the last one was accepted, so written is
                // then the index of its first byte: the second chunk starts at byte 4096.
                for (qsizetype k = 0; k < chunk.size(); ++k)
                    chunk[k] = floodByte(quint64(written + k));
                sent = 0;
            }
            pollfd p{fd, POLLOUT, 0};
            // The short timeout lets the loop notice stop within about 100 ms. After a timeout the
            // write is tried anyway, and EAGAIN just leads to another turn.
            if (::poll(&p, 1, 100) < 0 && errno != EINTR) {
                failed = true;
                return;
            }
            const ssize_t n = ::write(fd, chunk.constData() + sent, size_t(chunk.size() - sent));
            if (n > 0) {
                sent += n;
                written += n;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                failed = true;
                return;
            }
        }
    });
    auto joinDevice = qScopeGuard([&] {
        stop = true;
        device.join();
    });

    for (int round = 0; round < kReopens; ++round) {
        // Each round waits for at least one new read before closing, so the close falls into
        // running traffic and not into a silence after the last open.
        const qint64 before = tapped.size;
        const QDeadlineTimer end(30s);
        while (tapped.size == before && !end.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        QVERIFY(tapped.size > before);
        // Two closes and two opens per round, 160 of each in all, with the device writing
        // throughout.
        comm.setPortOpen(false);
        openOrFail(comm); // the probe
        comm.setPortOpen(false);
        openOrFail(comm);
    }
    // The thread is stopped and joined by hand here because written must be final before it is
    // compared. The guard has to be dismissed, as joining a second time would throw.
    joinDevice.dismiss();
    stop = true;
    device.join();
    QVERIFY(!failed);
    // Bytes may still wait in the pty or the port, so the event loop runs until Input has given
    // them all. The position check that follows then rules out a loss made up for by a duplicate.
    QTRY_COMPARE_WITH_TIMEOUT(got.size, written.load(), 10000);
    QCOMPARE(got.firstWrong, -1);
    QCOMPARE(tapped.size, written.load());
    QCOMPARE(tapped.firstWrong, -1);
}

// Starts a QCoreApplication without a display; the tests need its event loop for the port's
// signals, not a window.
QTEST_GUILESS_MAIN(tst_MSComm)
#include "tst_mscomm.moc"
