// The real program's command line: --help, --version, --record, --plot, and
// what it says and returns for a bad one, before any window exists.

#include "CaptureLogParser.h"
#include "PtyPair.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"
#include "version/KelvoraVersion.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// What one finished run of the program left behind. exitCode stays -1 when the program does not
// start, runs past its time limit or dies of a signal, so a comparison with 0 or 2 fails instead
// of passing by accident.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The sanitizer preset's strict_string_checks aborts inside libxkbcommon-x11
// when an X server is there: under xcb, the program runs without it.
void withoutStrictStringChecks(QProcessEnvironment &env) {
    // Takes out just the one option and keeps the others in their order:
    // "a=1:strict_string_checks=1:b=0" becomes "a=1:b=0". SkipEmptyParts lets an unset or empty
    // variable give an empty list.
    QStringList asan = env.value(u"ASAN_OPTIONS"_s).split(u':', Qt::SkipEmptyParts);
    asan.removeIf(
        [](const QString &option) { return option.startsWith(u"strict_string_checks="_s); });
    // A variable that was not set before is set to an empty value here.
    env.insert(u"ASAN_OPTIONS"_s, asan.join(u':'));
}

// Without a display and with the X11 platform asked for, the program could
// not create its QApplication: an answer shows it came before any window.
Run runWithoutDisplay(const QStringList &arguments) {
    QProcess program;
    QProcessEnvironment env = TestEnvironment::forProgram();
    // Both display variables must go: with either one left, a machine with a desktop could let the
    // program get as far as a window, and an answer would no longer prove that it came first.
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    withoutStrictStringChecks(env);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KELVORA_PROGRAM), arguments);
    Run run;
    // On a time-out both texts stay empty too, and the QProcess destructor kills a program that
    // still runs, so a hanging one does not outlive its test.
    if (!program.waitForStarted(10000) || !program.waitForFinished(30000))
        return run;
    // An exit code means something only after a normal exit. After a crash the output is still
    // read below, while exitCode keeps its -1.
    if (program.exitStatus() == QProcess::NormalExit)
        run.exitCode = program.exitCode();
    run.out = QString::fromLocal8Bit(program.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}

// The top-level windows of the display by name, as xwininfo lists them:
// x, y, width, height.
QMap<QString, QRect> windowsOf(const QByteArray &display) {
    // Only direct children of the root window are listed. A window manager that puts windows into
    // frames of its own would move them one level down, out of this list.
    QProcess lister;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, QString::fromLatin1(display));
    // The locale makes xwininfo write names in UTF-8, which is how they are read back below. The
    // plot window's name has Chinese characters and would not be found otherwise.
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    lister.setProcessEnvironment(env);
    lister.start(u"xwininfo"_s, {u"-root"_s, u"-children"_s});
    // A missing or failing tool ends the whole test program, since an empty map would look like a
    // program that shows no windows.
    if (!lister.waitForFinished(10000) || lister.exitCode() != 0)
        qFatal("xwininfo failed (install x11-utils): %s", qPrintable(lister.errorString()));
    // Captures the name, then width, height, x and y, in that order. A line ending in
    // 800x600+10+-5 gives QRect(10, -5, 800, 600): the plus sign is a separator, and the minus
    // belongs to the number. Lines without a quoted name do not match and are passed over.
    static const QRegularExpression line(
        uR"re(0x[0-9a-f]+ "(.*)": \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+))re"_s);
    // Keyed by name, so of two windows with the same name the one listed last is kept.
    QMap<QString, QRect> windows;
    for (const QString &text : QString::fromUtf8(lister.readAllStandardOutput()).split(u'\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            windows.insert(m.captured(1), QRect(m.captured(4).toInt(), m.captured(5).toInt(),
                                                m.captured(2).toInt(), m.captured(3).toInt()));
    }
    return windows;
}

// A file that cannot be opened reads as empty. The polling checks rely on this, as they may look
// before the program has created its file; a test that must tell missing from empty has to list
// the folder.
QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Every test starts the built program as a process of its own and judges it by exit code, output
// and the files it leaves. Runs that end by themselves go through runWithoutDisplay(); the tests
// that must act while the program runs keep their own QProcess and end it with a signal.
class tst_CommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void help_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("--help") << u"--help"_s;
        QTest::newRow("-h") << u"-h"_s;
    }
    void help() {
        QFETCH(QString, option);
        const Run run = runWithoutDisplay({option});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(u"Usage: kelvora [options]\n"_s), qPrintable(run.out));
        // Only the first line is compared exactly. The options are looked for anywhere in the
        // text, so their order and descriptions may change without breaking this test.
        for (const QString &listed :
             {u"--help"_s, u"--version"_s, u"--record <FILE>"_s, u"--com1 <ADDR>"_s,
              u"--com4 <ADDR>"_s, u"--encoding <NAME>"_s, u"--line-end <END>"_s,
              u"--language <LANG>"_s})
            QVERIFY2(run.out.contains(listed), qPrintable(run.out));
        QCOMPARE(run.err, QString());
    }

    void version_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("--version") << u"--version"_s;
        QTest::newRow("-v") << u"-v"_s;
    }
    // The project's version, and in a checkout what git says of the commit.
    void version() {
        QFETCH(QString, option);
        // The macro is a plain literal and cannot carry a suffix, so an empty literal with _s is
        // joined on behind it; the u of the first piece makes the whole string UTF-16.
        QString expected = u"Kelvora " KELVORA_PROJECT_VERSION ""_s;
        QProcess git;
        git.start(u"git"_s, {u"-C"_s, QStringLiteral(KELVORA_SOURCE_DIR), u"rev-parse"_s,
                             u"--show-toplevel"_s});
        QVERIFY2(git.waitForFinished(), "git is needed to tell a checkout");
        // The source folder must itself be the top of the checkout. A source tree unpacked
        // somewhere inside another repository would otherwise be expected to report that
        // repository's commit.
        if (git.exitCode() == 0 && QString::fromUtf8(git.readAllStandardOutput()).trimmed() ==
                                       QStringLiteral(KELVORA_SOURCE_DIR)) {
            // On the tagged commit itself git answers with just the tag, and the plain version is
            // expected. Five commits after a tag v1 it answers something like v1-5-gabc1234, and
            // "+git.v1.5.gabc1234" is expected behind the version. --always gives the short commit
            // hash where there is no tag.
            git.start(u"git"_s, {u"-C"_s, QStringLiteral(KELVORA_SOURCE_DIR), u"describe"_s,
                                 u"--tags"_s, u"--always"_s});
            QVERIFY(git.waitForFinished());
            const QString described = QString::fromUtf8(git.readAllStandardOutput()).trimmed();
            if (described != u"v" KELVORA_PROJECT_VERSION ""_s)
                expected += u"+git."_s + QString(described).replace(u'-', u'.');
        }
        const Run run = runWithoutDisplay({option});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, expected + u'\n');
        QCOMPARE(run.err, QString());
    }

    // Each row holds the arguments and the complete line expected on stderr, without its newline.
    // FILE, FIFO and DIR are placeholders in both: the paths exist only once refused() has made
    // its temporary folder, which swaps them in.
    void refused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("line");
        QTest::newRow("--bogus") << QStringList{u"--bogus"_s}
                                 << u"kelvora: Unknown option 'bogus'. (kelvora --help lists the "
                                    u"options)"_s;
        QTest::newRow("--record without a file")
            << QStringList{u"--record"_s}
            << u"kelvora: Missing value after '--record'. (kelvora --help lists the options)"_s;
        // An empty value after the equals sign is still a value, so this answer differs from that
        // of the row before, where nothing follows the option.
        QTest::newRow("--record=") << QStringList{u"--record="_s}
                                   << u"kelvora: --record needs a file name (kelvora --help lists "
                                      u"the options)"_s;
        QTest::newRow("--com2 without an address")
            << QStringList{u"--com2"_s}
            << u"kelvora: Missing value after '--com2'. (kelvora --help lists the options)"_s;
        QTest::newRow("--encoding GBK")
            << QStringList{u"--encoding"_s, u"GBK"_s}
            << u"kelvora: --encoding takes UTF-8 or GB18030, not 'GBK' (kelvora --help lists "
               u"the options)"_s;
        QTest::newRow("--line-end cr2")
            << QStringList{u"--line-end"_s, u"cr2"_s}
            << u"kelvora: --line-end takes one of none, cr, lf, crlf, not 'cr2' (kelvora --help "
               u"lists the options)"_s;
        QTest::newRow("a stray argument")
            << QStringList{u"COM1"_s}
            << u"kelvora: unexpected argument 'COM1' (kelvora --help lists the options)"_s;
        QTest::newRow("--record under a regular file")
            << QStringList{u"--record"_s, u"FILE/x.log"_s}
            << u"kelvora: cannot record to FILE/x.log: Not a directory"_s;
        QTest::newRow("--record in a missing folder")
            << QStringList{u"--record"_s, u"DIR/missing/x.bin"_s}
            << u"kelvora: cannot record to DIR/missing/x.bin: No such file or directory"_s;
        QTest::newRow("--record a folder") << QStringList{u"--record"_s, u"DIR"_s}
                                           << u"kelvora: cannot record to DIR: Is a directory"_s;
        QTest::newRow("--com1 empty")
            << QStringList{u"--com1"_s, u""_s}
            << u"kelvora: --com1 needs an address (kelvora --help lists the options)"_s;
        QTest::newRow("--com4=") << QStringList{u"--com4="_s}
                                 << u"kelvora: --com4 needs an address (kelvora --help lists the "
                                    u"options)"_s;
        // Both files lie in the temporary folder, so the listing at the end of refused() also
        // shows that neither was created before the repeat was noticed.
        QTest::newRow("--record twice")
            << QStringList{u"--record"_s, u"DIR/a.log"_s, u"--record"_s, u"DIR/b.log"_s}
            << u"kelvora: --record given more than once (kelvora --help lists the options)"_s;
        // The value is given once as a separate argument and once behind an equals sign: both
        // spellings count as the same option.
        QTest::newRow("--com1 twice")
            << QStringList{u"--com1"_s, u"/dev/x"_s, u"--com1=/dev/y"_s}
            << u"kelvora: --com1 given more than once (kelvora --help lists the options)"_s;
        QTest::newRow("--language de")
            << QStringList{u"--language"_s, u"de"_s}
            << u"kelvora: --language takes zh_CN or en, not 'de' (kelvora --help lists the "
               u"options)"_s;
        QTest::newRow("--language twice")
            << QStringList{u"--language"_s, u"en"_s, u"--language"_s, u"zh_CN"_s}
            << u"kelvora: --language given more than once (kelvora --help lists the options)"_s;
        QTest::newRow("--encoding twice")
            << QStringList{u"--encoding"_s, u"GB18030"_s, u"--encoding"_s, u"UTF-8"_s}
            << u"kelvora: --encoding given more than once (kelvora --help lists the options)"_s;
        QTest::newRow("--encoding empty")
            << QStringList{u"--encoding="_s}
            << u"kelvora: --encoding needs a value (kelvora --help lists the options)"_s;
        // The short and the long form are one option, so this is a repeat, reported under the long
        // name, and no help is printed.
        QTest::newRow("-h and --help")
            << QStringList{u"-h"_s, u"--help"_s}
            << u"kelvora: --help given more than once (kelvora --help lists the options)"_s;
        // Opening a FIFO for writing normally blocks until somebody opens it for reading. A
        // program that did so would run into the time limit of runWithoutDisplay() and be seen
        // here as exit code -1.
        QTest::newRow("--record a FIFO nobody reads")
            << QStringList{u"--record"_s, u"FIFO"_s}
            << u"kelvora: cannot record to FIFO: not a regular file"_s;
        QTest::newRow("--record a device") << QStringList{u"--record"_s, u"/dev/null"_s}
                                           << u"kelvora: cannot record to /dev/null: not a "
                                              u"regular file"_s;
        QTest::newRow("--record under /proc")
            << QStringList{u"--record"_s, u"/proc/kelvora.log"_s}
            << u"kelvora: cannot record to /proc/kelvora.log: No such file or directory"_s;
        const QString help = u" (kelvora --help lists the options)"_s;
        QTest::newRow("--no-window")
            << QStringList{u"--no-window"_s} << u"kelvora: --no-window needs --script"_s + help;
        QTest::newRow("--timeout 5")
            << QStringList{u"--timeout"_s, u"5"_s} << u"kelvora: --timeout needs --script"_s + help;
        QTest::newRow("--script-write") << QStringList{u"--script-write"_s}
                                        << u"kelvora: --script-write needs --script"_s + help;
        // Here --script is given, so the complaint moves on to the next thing --timeout depends
        // on.
        QTest::newRow("--script FILE --timeout 5")
            << QStringList{u"--script"_s, u"FILE"_s, u"--timeout"_s, u"5"_s}
            << u"kelvora: --timeout needs --no-window"_s + help;
        QTest::newRow("--script twice")
            << QStringList{u"--script"_s, u"FILE"_s, u"--script"_s, u"FILE"_s, u"--no-window"_s}
            << u"kelvora: --script given more than once"_s + help;
        // "nan" has its own row because NaN is neither above nor below 0: a check that merely
        // refuses values of 0 or less would let it through.
        for (const QString &seconds : {u"0"_s, u"-1"_s, u"soon"_s, u"nan"_s})
            QTest::addRow("--timeout %s", qPrintable(seconds))
                << QStringList{u"--script"_s, u"FILE"_s, u"--no-window"_s, u"--timeout"_s, seconds}
                << u"kelvora: --timeout takes a number of seconds above 0, not '%1'"_s.arg(
                       seconds) +
                       help;
    }
    void refused() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString plain = dir.filePath(u"plain"_s);
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString fifo = dir.filePath(u"fifo"_s);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // The same replacements are made in the expected line and in the arguments, so the two
        // agree on the path: FILE/x.log turns into the plain file's path with /x.log behind it in
        // both.
        for (QString *text : {&line}) {
            text->replace(u"FILE"_s, plain).replace(u"FIFO"_s, fifo).replace(u"DIR"_s, dir.path());
        }
        for (QString &argument : arguments)
            argument.replace(u"FILE"_s, plain)
                .replace(u"FIFO"_s, fifo)
                .replace(u"DIR"_s, dir.path());

        // Everything the test makes is in place by now, and the folder is listed again after the
        // run. That listing needs QDir::System, as a FIFO is left out without it.
        const Run run = runWithoutDisplay(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, line + u'\n');
        QCOMPARE(run.out, QString());
        // Nothing was made on the way.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 (QStringList{u"fifo"_s, u"plain"_s}));
    }

    // A name given in bytes that are not valid in the system's encoding
    // would be read as another name (U+FFFD in place of each bad byte), and
    // that name could be another file.
    void aNameNotInTheSystemEncodingIsRefused() {
        QTemporaryDir dir;
        // This is the name the two bad bytes would turn into if they were decoded leniently. A
        // program that did that would record into this very file, which the last two checks would
        // show.
        QFile other(dir.filePath(u"\uFFFD\uFFFD.bin"_s));
        QVERIFY(other.open(QIODevice::WriteOnly));
        QVERIFY(other.write("another file") == 12);
        other.close();
        QProcess shell;
        // The recorded name is relative, so it is looked up in this folder, next to the decoy.
        shell.setWorkingDirectory(dir.path());
        QProcessEnvironment env = TestEnvironment::forProgram();
        // The bytes FF and FE occur nowhere in valid UTF-8, so with this locale the name is
        // certain to be invalid.
        env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        shell.setProcessEnvironment(env);
        // QProcess passes text; the shell passes the bytes themselves.
        shell.start(u"/bin/sh"_s,
                    {u"-c"_s, u"exec \"$0\" --record \"$(printf '\\377\\376.bin')\""_s,
                     QStringLiteral(KELVORA_PROGRAM)});
        // The argument after the command string becomes $0, the program's path. exec puts the
        // program in the shell's place, so the exit code and stderr read below are its own. Octal
        // 377 and 376 are the bytes FF and FE of the expected message.
        QVERIFY(shell.waitForStarted(10000));
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
        QCOMPARE(shell.exitCode(), 2);
        QCOMPARE(QString::fromUtf8(shell.readAllStandardError()),
                 u"kelvora: argument 2 \"\\xFF\\xFE.bin\" is not valid text in the system's "
                 u"encoding; refused\n"_s);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{other.fileName().section(u'/', -1)});
        QCOMPARE(contents(other.fileName()), "another file"_ba);
    }

    // Root records through a link another user planted in a sticky
    // world-writable folder such as /tmp: refused as the kernel's
    // protected-symlinks rule would refuse it, the target left as it was.
    void aLinkPlantedInASharedFolderIsRefused() {
        // Giving a file to another user is reserved to root, so the set-up cannot be made without
        // it.
        if (::geteuid() != 0)
            QSKIP("needs root: plants a link owned by another user");
        QTemporaryDir dir;
        const QString shared = dir.filePath(u"shared"_s);
        QVERIFY(QDir().mkdir(shared));
        // The mode is set with chmod because the one given at creation is cut down by the umask.
        // The leading 1 is the sticky bit, and 777 lets everybody write.
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        const QString target = dir.filePath(u"root-owned"_s);
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("precious") == 8);
        file.close();
        const QString link = shared + u"/capture.log"_s;
        QVERIFY(QFile::link(target, link));
        // lchown changes the link itself, where chown would follow it and give away the target.
        // The link's owner is now neither the user who follows it (root) nor the owner of the
        // folder, which is the case the kernel's rule refuses.
        QVERIFY(::lchown(QFile::encodeName(link).constData(), 65534, 65534) == 0);

        const Run run = runWithoutDisplay({u"--record"_s, link});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, u"kelvora: cannot record to %1: a symbolic link of another user in a "
                          u"sticky world-writable folder\n"_s.arg(link));
        // Opening the target for writing with truncation would already have emptied it, even if
        // nothing was recorded afterwards.
        QCOMPARE(contents(target), "precious"_ba);
    }

    // The file name's ending goes with the expected format: session.log is read back as a capture
    // log, session.bin as the bare bytes received.
    void recordsFromStartUpUntilASignal_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("comOption"); // COM1 named by --com1, else by KELVORA_COM1
        QTest::newRow("log, SIGTERM, --com1") << u"session.log"_s << int(SIGTERM) << true;
        QTest::newRow("raw, SIGINT") << u"session.bin"_s << int(SIGINT) << false;
    }
    void recordsFromStartUpUntilASignal() {
        QFETCH(QString, name);
        QFETCH(int, signal);
        QFETCH(bool, comOption);
        PtyPair pty;
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QProcess program;
        QProcessEnvironment env = TestEnvironment::forProgram();
        QStringList arguments{u"--record"_s, path};
        if (comOption)
            arguments += {u"--com1"_s, pty.slavePath()};
        else
            env.insert(u"KELVORA_COM1"_s, pty.slavePath());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(KELVORA_PROGRAM), arguments);
        QVERIFY(program.waitForStarted(10000));
        // A slave path /dev/pts/3 loses its first five characters, and the slash left in pts/3
        // becomes an underscore, which gives /run/lock/LCK..pts_3. The file's appearance tells
        // that the program has claimed the port; bytes are sent only after that.
        QString lockFile = pty.slavePath().mid(5);
        lockFile = u"/run/lock/LCK.."_s + lockFile.replace(u'/', u'_');
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lockFile), 20000);

        // The _ba literal takes its length from the literal and not from a terminator, so all
        // seven bytes are sent, the zero byte included. Zero and FF would expose a path that
        // treats the data as text.
        QVERIFY(pty.write("hello\x00\xFF"_ba));
        const bool log = name.endsWith(u".log"_s);
        // On its way to the file while the program runs.
        if (log)
            QTRY_COMPARE_WITH_TIMEOUT(parseCaptureLog(contents(path)).bytes(u"RX"_s),
                                      "hello\x00\xFF"_ba, 10000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(contents(path), "hello\x00\xFF"_ba, 10000);

        // Sent with kill() because the signal differs from row to row.
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(20000));
        // A signal left to its default action would end the process and be reported as CrashExit.
        // NormalExit with code 0 shows that the program caught it and shut down in order.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // The raw file must still hold exactly the received bytes: stopping adds nothing to it.
        if (!log) {
            QCOMPARE(contents(path), "hello\x00\xFF"_ba);
            return;
        }
        // Read again only after the exit, since the closing STOP event is not there while the
        // program runs.
        const CaptureLog parsed = parseCaptureLog(contents(path));
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        QStringList events;
        for (const CaptureLogLine &line : parsed.events())
            events.append(line.event);
        // From before the start-up probe to the end of the program.
        QCOMPARE(events.first(), u"START"_s);
        QCOMPARE(parsed.events().first().eventText, u"Kelvora " KELVORA_VERSION ", no port open"_s);
        QVERIFY2(events.contains(u"OPEN"_s), qPrintable(events.join(u' ')));
        QCOMPARE(events.last(), u"STOP"_s);
        // The seven bytes went out in one write and must come back as one frame, not merely as the
        // same bytes in several.
        QCOMPARE(parsed.frames(u"RX"_s), QList<QByteArray>{"hello\x00\xFF"_ba});
    }

    // On a real X server: the plot window is up beside the main window, named
    // after the port, drawing what the device sends. The screenshot stays in
    // the build folder to be looked at.
    void plotOpensAtStartUp() {
        const TestEnvironment own; // the window's place is stored at the end
        XvfbServer x(u"1920x1080x24"_s);
        QVERIFY2(!x.display().isEmpty(), qPrintable(x.errorText()));
        PtyPair pty;
        QProcess program;
        QProcessEnvironment env = TestEnvironment::forProgram();
        env.insert(u"DISPLAY"_s, QString::fromLatin1(x.display()));
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        withoutStrictStringChecks(env);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(KELVORA_PROGRAM), {u"--plot"_s, u"--com1"_s, pty.slavePath()});
        QVERIFY(program.waitForStarted(10000));
        const QString plotName = u"Kelvora 波形图 - COM1"_s;
        QTRY_VERIFY_WITH_TIMEOUT(windowsOf(x.display()).contains(plotName), 20000);
        QByteArray lines;
        // Two curves in one text line each time, the first being "sin=0,saw=-125". The saw climbs
        // to 124 at i = 249 and falls back to -125 at 250; the sine swings between -100 and 100
        // with a period of about 251 lines.
        for (int i = 0; i < 2000; ++i)
            lines += "sin=" + QByteArray::number(std::sin(i / 40.0) * 100) +
                     ",saw=" + QByteArray::number(i % 250 - 125) + "\n";
        QVERIFY(pty.write(lines));

        const QMap<QString, QRect> windows = windowsOf(x.display());
        const QRect main = windows.value(u"KelvoraV1.0"_s);
        const QRect plot = windows.value(plotName);
        // value() gives a default QRect for a missing name, and its right() is -1. Without this
        // check an absent main window would pass for one that ends just before column 0.
        QVERIFY(main.isValid());
        // QRect::right() is the last column inside the rectangle: a window at x 0 and 800 wide has
        // right() 799, and the plot has to start at 800, with neither gap nor overlap.
        QCOMPARE(plot.left(), main.right() + 1);
        QCOMPARE(plot.top(), main.top());

        const QString shot = QStringLiteral(SCREENSHOT_DIR "/plot-startup.png");
        // A picture left by an earlier run must not be taken for this one.
        QFile::remove(shot);
        // The curves are drawn some frames after the data came: until the
        // plot shows colours of both.
        const auto colours = [&] {
            // Each call takes a new picture of the whole screen, cuts out the plot window's
            // rectangle as measured above, and counts the different colours in every second pixel
            // of every second row.
            QProcess import;
            QProcessEnvironment importEnv = QProcessEnvironment::systemEnvironment();
            importEnv.insert(u"DISPLAY"_s, QString::fromLatin1(x.display()));
            import.setProcessEnvironment(importEnv);
            import.start(u"import"_s, {u"-window"_s, u"root"_s, shot});
            if (!import.waitForFinished(20000) || import.exitCode() != 0)
                qFatal("import failed (install imagemagick)");
            const QImage image = QImage(shot).copy(plot);
            QSet<QRgb> seen;
            for (int y = 0; y < image.height(); y += 2)
                for (int x = 0; x < image.width(); x += 2)
                    seen.insert(image.pixel(x, y));
            return seen.size();
        };
        // The expression is evaluated anew at each poll, so import runs each time and overwrites
        // the file; the screenshot that stays is the last one taken.
        QTRY_VERIFY_WITH_TIMEOUT(colours() > 8, 20000);
        qInfo("screenshot: %s", qPrintable(shot));
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
    }
};

// The test itself needs no display: the windows belong to the program it starts, and QImage works
// without a GUI application.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
