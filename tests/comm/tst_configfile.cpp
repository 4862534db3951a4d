// Kelvora.conf as a hostile or unlucky user leaves it: whatever it is, it is
// read without hanging, the read costs nothing when the file is too large,
// and a file that cannot be used is said once on stderr, naming it, in a
// process of its own that reads it as the port list does.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// Puts a Kelvora.conf of some kind into a temporary folder, has the READ_CONFIG program read it
// and checks what that program prints. The data functions give the rows, the test functions build
// the file, and readConfig runs the program with XDG_CONFIG_HOME set to the folder and hands back
// a Read. Its fields start out as a failed run, so ended has to be checked before the others mean
// anything. Standard output carries the values and standard error the complaint, and both are
// compared whole.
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
    env.insert(u"XDG_CONFIG_HOME"_s, configHome);
    reader.setProcessEnvironment(env);
    if (asNobody && ::geteuid() == 0)
        reader.start(u"setpriv"_s, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s,
                                    QStringLiteral(READ_CONFIG), u"ports/COM1"_s});
    else
        reader.start(QStringLiteral(READ_CONFIG), {u"ports/COM1"_s});
    Read read;
    // A program that cannot be started returns with ended still false, so the caller fails at the
    // same check as for one that hangs.
    if (!reader.waitForStarted(10000))
        return read;
    read.ended = reader.waitForFinished(20000);
    if (!read.ended) {
        // The second wait collects the killed process, so it no longer runs when the caller
        // removes the folder.
        reader.kill();
        reader.waitForFinished(5000);
        return read;
    }
    read.exitCode = reader.exitCode();
    // The empty piece after the last newline is dropped: "a\nb\nc\n" gives three values, not four.
    // A value printed as an empty line would be dropped as well.
    read.values =
        QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    read.err = QString::fromUtf8(reader.readAllStandardError());
    return read;
}

// A short write counts as failure. The file is closed when the function returns, so the bytes are
// flushed before the reader starts.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

class tst_ConfigFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aFileThatCannotBeUsedIsSaidOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said"); // after "kelvora: PATH: "
        QTest::newRow("a FIFO") << u"fifo"_s << u"not a regular file; ignored"_s;
        QTest::newRow("a folder") << u"folder"_s << u"not a regular file; ignored"_s;
        QTest::newRow("a link to a device") << u"device"_s << u"not a regular file; ignored"_s;
        QTest::newRow("a symlink loop")
            << u"loop"_s << u"Too many levels of symbolic links; ignored"_s;
        QTest::newRow("unreadable") << u"unreadable"_s << u"Permission denied; ignored"_s;
        QTest::newRow("300 MB") << u"huge"_s << u"larger than 1048576 bytes; ignored"_s;
        QTest::newRow("garbage") << u"garbage"_s << u"not an INI file; ignored"_s;
    }
    void aFileThatCannotBeUsedIsSaidOnce() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QTemporaryDir home;
        // Others may look in: the unreadable row reads as another user.
        QVERIFY(::chmod(QFile::encodeName(home.path()).constData(), 0755) == 0);
        const QString path = home.filePath(u"Kelvora.conf"_s);
        const QByteArray name = QFile::encodeName(path);
        if (kind == u"fifo"_s) {
            QVERIFY(::mkfifo(name.constData(), 0644) == 0);
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == u"device"_s) {
            // Reading /dev/zero never reaches an end, so this row passes only if the kind of file
            // is checked before its content is read.
            QVERIFY(QFile::link(u"/dev/zero"_s, path));
        } else if (kind == u"loop"_s) {
            // The two links point at each other, so resolving either fails with ELOOP. The first
            // is made while its target does not exist yet, which a symbolic link allows.
            QVERIFY(QFile::link(home.filePath(u"other.conf"_s), path));
            QVERIFY(QFile::link(path, home.filePath(u"other.conf"_s)));
        } else if (kind == u"unreadable"_s) {
            // The content is a valid setting, so only the mode can be the reason that no value
            // comes out.
            QVERIFY(writeFile(path, "[ports]\nCOM1=/dev/secret\n"));
            QVERIFY(::chmod(name.constData(), 0) == 0);
        } else if (kind == u"huge"_s) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("[ports]\nCOM1=/dev/far\n") > 0);
            // Growing the file fills it with zeros after a valid first setting. A reader that took
            // just the beginning would print /dev/far instead of (none).
            QVERIFY(file.resize(300 * 1000 * 1000));
        } else if (kind == u"garbage"_s) {
            QByteArray bytes;
            // 7919 leaves 239 modulo 256, so the bytes run 0, 239, 222 and so on. As 239 is odd,
            // each byte value turns up once in 256 steps, 16 times in all, NUL and newline
            // included.
            for (int i = 0; i < 4096; ++i)
                bytes += char((i * 7919) % 256);
            QVERIFY(writeFile(path, bytes));
        }
        const Read read = readConfig(home.path(), kind == u"unreadable"_s);
        QVERIFY2(read.ended, "reading Kelvora.conf hung");
        QCOMPARE(read.exitCode, 0);
        QCOMPARE(read.values, (QStringList{u"(none)"_s, u"(none)"_s, u"(none)"_s}));
        // The comparison is exact, so a message said twice or any further line on stderr fails the
        // row.
        QCOMPARE(read.err, u"kelvora: %1: %2\n"_s.arg(path, said));
    }

    void aGoodFileIsReadSilently_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ports") << "[ports]\nCOM1=/dev/ttyUSB3\n"_ba;
        QTest::newRow("comments and blanks")
            << "; mine\n# also\n\n[view]\nfollow=true\n[ports]\n  COM1 = /dev/ttyUSB3  \n"_ba;
        // The carriage return must not end up as part of the device path.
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
};

QTEST_GUILESS_MAIN(tst_ConfigFile)
#include "tst_configfile.moc"
