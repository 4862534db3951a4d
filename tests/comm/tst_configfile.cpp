// Kelvora.conf as a hostile or unlucky user leaves it: whatever it is, it is
// read without hanging, the read costs nothing when the file is too large,
// and a file that cannot be used is said once on stderr, naming it, in a
// process of its own that reads it as the port list does. A number that is
// none is said once and the default used; a change writes its own line and
// leaves the rest of the file as the user wrote it.

#include "StderrCapture.h"
#include "comm/ConfigFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// Checks how Kelvora.conf is read and changed, along two paths. Files that could block or swamp
// their reader go to a separate program, READ_CONFIG, which readConfig() starts on a temporary
// folder; its exit code, output and stderr come back in a Read, and a hang ends in a kill instead
// of stopping the test. Numbers and changes call configInt() and setConfigValue() in this process,
// where init() removes the file and resets the cache before each row.
struct Read {
    bool ended = false;
    int exitCode = -1;
    QStringList values;
    QString err;
};

// As the user nobody when run by root, whom a mode of 000 stops.
Read readConfig(const QString &configHome, bool asNobody) {
    QProcess reader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The reader inherits the rest of the environment; only the folder it looks in for
    // Kelvora.conf is replaced.
    env.insert(u"XDG_CONFIG_HOME"_s, configHome);
    reader.setProcessEnvironment(env);
    // Root may read a file of any mode, so the unreadable row would be read after all. setpriv
    // changes user and group to 65534, drops the other groups and then runs the reader. Any other
    // user is stopped by mode 000 even as the file's owner, and needs no such step.
    if (asNobody && ::geteuid() == 0)
        reader.start(u"setpriv"_s, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s,
                                    QStringLiteral(READ_CONFIG), u"ports/COM1"_s});
    else
        reader.start(QStringLiteral(READ_CONFIG), {u"ports/COM1"_s});
    // A reader that could not be started comes back as this stands, with ended false, and fails
    // the caller's first check.
    Read read;
    if (!reader.waitForStarted(10000))
        return read;
    read.ended = reader.waitForFinished(20000);
    if (!read.ended) {
        // The wait after the kill lets the process go before the QProcess is destroyed.
        reader.kill();
        reader.waitForFinished(5000);
        return read;
    }
    read.exitCode = reader.exitCode();
    // The piece after the last line break is empty and would count as one more value.
    read.values =
        QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    read.err = QString::fromUtf8(reader.readAllStandardError());
    return read;
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    // Opening truncates what was there. A short write counts as a failure too, and the file is
    // closed when it goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

class tst_ConfigFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void aNumberThatIsNoneIsSaidOnce_data();
    void aNumberThatIsNoneIsSaidOnce();
    void aChangeWritesItsLineOnly_data();
    void aChangeWritesItsLineOnly();
    void aFileThatIsNoneIsNotWrittenOver();
    void aFileThatCannotBeUsedIsSaidOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said"); // after "kelvora: PATH: "
        QTest::newRow("a FIFO") << u"fifo"_s << u"not a regular file; ignored"_s;
        QTest::newRow("a folder") << u"folder"_s << u"not a regular file; ignored"_s;
        QTest::newRow("a link to a device") << u"device"_s << u"not a regular file; ignored"_s;
        // These are the system's words for ELOOP, as "Permission denied" below is for EACCES; the
        // other rows expect the program's own.
        QTest::newRow("a symlink loop")
            << u"loop"_s << u"Too many levels of symbolic links; ignored"_s;
        QTest::newRow("unreadable") << u"unreadable"_s << u"Permission denied; ignored"_s;
        QTest::newRow("300 MB") << u"huge"_s << u"larger than 1048576 bytes; ignored"_s;
        QTest::newRow("garbage") << u"garbage"_s << u"not an INI file; ignored"_s;
    }
    void aFileThatCannotBeUsedIsSaidOnce() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        // Each row has a folder of its own, apart from m_home, and it goes with its contents when
        // the test returns.
        QTemporaryDir home;
        // Others may look in: the unreadable row reads as another user.
        QVERIFY(::chmod(QFile::encodeName(home.path()).constData(), 0755) == 0);
        const QString path = home.filePath(u"Kelvora.conf"_s);
        const QByteArray name = QFile::encodeName(path);
        if (kind == u"fifo"_s) {
            // With no writer at the other end, a plain open for reading would block for good.
            QVERIFY(::mkfifo(name.constData(), 0644) == 0);
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == u"device"_s) {
            // /dev/zero has no end, so reading it to the end would never finish.
            QVERIFY(QFile::link(u"/dev/zero"_s, path));
        } else if (kind == u"loop"_s) {
            // The two links point at each other, so neither leads to a file.
            QVERIFY(QFile::link(home.filePath(u"other.conf"_s), path));
            QVERIFY(QFile::link(path, home.filePath(u"other.conf"_s)));
        } else if (kind == u"unreadable"_s) {
            // The content is good INI: were it read in spite of the mode, /dev/secret would show
            // among the values.
            QVERIFY(writeFile(path, "[ports]\nCOM1=/dev/secret\n"));
            QVERIFY(::chmod(name.constData(), 0) == 0);
        } else if (kind == u"huge"_s) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("[ports]\nCOM1=/dev/far\n") > 0);
            // Grows the file with zeros after a good first section. If the reader took the
            // beginning and dropped the rest, /dev/far would show where "(none)" is expected.
            QVERIFY(file.resize(300 * 1000 * 1000));
        } else if (kind == u"garbage"_s) {
            QByteArray bytes;
            // 7919 is odd, so each run of 256 steps goes through all byte values once, control
            // characters and zero included: 0, 239, 222 and so on, 16 times over.
            for (int i = 0; i < 4096; ++i)
                bytes += char((i * 7919) % 256);
            QVERIFY(writeFile(path, bytes));
        }
        const Read read = readConfig(home.path(), kind == u"unreadable"_s);
        QVERIFY2(read.ended, "reading Kelvora.conf hung");
        QCOMPARE(read.exitCode, 0);
        // Three values come back for the one key asked for, while stderr below may hold one line
        // only.
        QCOMPARE(read.values, (QStringList{u"(none)"_s, u"(none)"_s, u"(none)"_s}));
        QCOMPARE(read.err, u"kelvora: %1: %2\n"_s.arg(path, said));
    }

    void aGoodFileIsReadSilently_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ports") << "[ports]\nCOM1=/dev/ttyUSB3\n"_ba;
        // Both comment signs, a section before the one wanted, and blanks around the key and its
        // value, which must not end up in the path.
        QTest::newRow("comments and blanks")
            << "; mine\n# also\n\n[view]\nfollow=true\n[ports]\n  COM1 = /dev/ttyUSB3  \n"_ba;
        QTest::newRow("CRLF") << "[ports]\r\nCOM1=/dev/ttyUSB3\r\n"_ba;
    }
    void aGoodFileIsReadSilently() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir home;
        QVERIFY(writeFile(home.filePath(u"Kelvora.conf"_s), bytes));
        const Read read = readConfig(home.path(), false);
        QVERIFY(read.ended);
        QCOMPARE(read.values,
                 (QStringList{u"/dev/ttyUSB3"_s, u"/dev/ttyUSB3"_s, u"/dev/ttyUSB3"_s}));
        QCOMPARE(read.err, QString());
    }

private:
    QTemporaryDir m_home;
};

// Runs once, ahead of the first init(). That one deletes configFilePath(), which without this
// variable would be the file of whoever runs the test.
void tst_ConfigFile::initTestCase() {
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
}

// The cache goes after the file, so a row starts with neither the text nor the values of the row
// before.
void tst_ConfigFile::init() {
    QFile::remove(configFilePath());
    resetConfigCache();
}

void tst_ConfigFile::aNumberThatIsNoneIsSaidOnce_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("read");
    QTest::addColumn<bool>("said");
    QTest::newRow("250") << "250"_ba << 250 << false;
    QTest::newRow(" 250 ") << " 250 "_ba << 250 << false;
    QTest::newRow("0") << "0"_ba << 0 << false;
    // Both ends of the range are allowed: 0 and 60000 are read, while -5 and 60001 give the
    // default.
    QTest::newRow("60000") << "60000"_ba << 60000 << false;
    QTest::newRow("abc") << "abc"_ba << 10 << true;
    QTest::newRow("1e3") << "1e3"_ba << 10 << true;
    QTest::newRow("10ms") << "10ms"_ba << 10 << true;
    QTest::newRow("0x10") << "0x10"_ba << 10 << true;
    QTest::newRow("2.5") << "2.5"_ba << 10 << true;
    QTest::newRow("-5") << "-5"_ba << 10 << true;
    QTest::newRow("60001") << "60001"_ba << 10 << true;
    // More than a 32-bit int holds; it must not wrap round into the range.
    QTest::newRow("99999999999") << "99999999999"_ba << 10 << true;
    QTest::newRow("empty") << ""_ba << 10 << true;
}

void tst_ConfigFile::aNumberThatIsNoneIsSaidOnce() {
    QFETCH(QByteArray, value);
    QFETCH(int, read);
    QFETCH(bool, said);
    QVERIFY(writeFile(configFilePath(), "[send]\nlineDelay=" + value + "\n"));
    // Has to be in place before the first read, which is the one that complains.
    StderrCapture errors;
    QCOMPARE(configInt(u"send/lineDelay"_s, 10, 0, 60000), read);
    // The second read must give the same number and add no second line to stderr.
    QCOMPARE(configInt(u"send/lineDelay"_s, 10, 0, 60000), read);
    // The value is quoted without its outer blanks; an empty one leaves nothing between
    // "lineDelay=" and " is".
    const QString line =
        u"kelvora: %1: [send] lineDelay=%2 is not a whole number from 0 to "
        u"60000; 10 is used"_s.arg(configFilePath(), QString::fromUtf8(value.trimmed()));
    QCOMPARE(errors.programLines(), said ? QStringList{line} : QStringList());
}

void tst_ConfigFile::aChangeWritesItsLineOnly_data() {
    QTest::addColumn<QByteArray>("before"); // "(none)": no file
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("comments and order stay")
        << "; mine\n[view]\n# keep the end in view\nfollow=false\ntimestamps=true\n\n"
           "[ports]\nCOM1=/dev/ttyUSB0\n"_ba
        << u"view/follow"_s << u"true"_s
        << "; mine\n[view]\n# keep the end in view\nfollow=true\ntimestamps=true\n\n"
           "[ports]\nCOM1=/dev/ttyUSB0\n"_ba;
    // The new line goes right after the section's last key, not before the next header, so the
    // blank line and the comment above [ports] stay with [ports].
    QTest::newRow("a new key after its section's last")
        << "[view]\ntimestamps=true\n\n; ports\n[ports]\nCOM1=/dev/x\n"_ba << u"view/showSent"_s
        << u"true"_s
        << "[view]\ntimestamps=true\nshowSent=true\n\n; ports\n[ports]\nCOM1=/dev/x\n"_ba;
    // A new section is set off by a blank line; in a file that did not exist it starts at the top
    // without one.
    QTest::newRow("a new section at the end")
        << "[ports]\nCOM1=/dev/x\n"_ba << u"send/lineEnd"_s << u"crlf"_s
        << "[ports]\nCOM1=/dev/x\n\n[send]\nlineEnd=crlf\n"_ba;
    QTest::newRow("no file") << "(none)"_ba << u"view/follow"_s << u"true"_s
                             << "[view]\nfollow=true\n"_ba;
    // The added line takes the line end the file already uses.
    QTest::newRow("CRLF") << "[view]\r\nfollow=false\r\n[lines]\r\ndtr=true\r\n"_ba
                          << u"lines/rts"_s << u"false"_s
                          << "[view]\r\nfollow=false\r\n[lines]\r\ndtr=true\r\nrts=false\r\n"_ba;
    // The line changed is written anew, so its indent and the blanks around = go.
    QTest::newRow("blanks around =") << "[view]\n  follow = false  \n"_ba << u"view/follow"_s
                                     << u"true"_s << "[view]\nfollow=true\n"_ba;
    // The last line gets the line end it lacked.
    QTest::newRow("no line end at the end") << "[text]\nencoding=UTF-8"_ba << u"text/encoding"_s
                                            << u"GB18030"_s << "[text]\nencoding=GB18030\n"_ba;
    // A key counts only within its section: rts under [other] stays as it is, and a new rts is
    // added under [lines].
    QTest::newRow("the same name in another section")
        << "[lines]\ndtr=false\n[other]\nrts=true\n"_ba << u"lines/rts"_s << u"false"_s
        << "[lines]\ndtr=false\nrts=false\n[other]\nrts=true\n"_ba;
}

void tst_ConfigFile::aChangeWritesItsLineOnly() {
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    // init() has removed the file, so the "(none)" row needs nothing more.
    if (before != "(none)")
        QVERIFY(writeFile(configFilePath(), before));
    StderrCapture errors;
    QVERIFY(setConfigValue(key, value));
    QFile file(configFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), after);
    // Read back as written, and silently.
    QCOMPARE(configString(key), value);
    QCOMPARE(errors.programLines(), QStringList());
}

void tst_ConfigFile::aFileThatIsNoneIsNotWrittenOver() {
    QByteArray bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += char((i * 7919) % 256);
    QVERIFY(writeFile(configFilePath(), bytes));
    StderrCapture errors;
    // The change is refused as a whole: false comes back, the bytes stay as they were, and the
    // message names the option that was not saved.
    QVERIFY(!setConfigValue(u"view/follow"_s, true));
    QFile file(configFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    QCOMPARE(
        errors.programLines(),
        QStringList{u"kelvora: %1: not an INI file; ignored: option view/follow not saved"_s.arg(
            configFilePath())});
}

QTEST_GUILESS_MAIN(tst_ConfigFile)
#include "tst_configfile.moc"
