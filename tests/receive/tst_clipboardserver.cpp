// Another program pastes from the clipboard server as from any X11 owner:
// whole, in the encoding it asks for, small copies at once and large ones
// slice by slice; another program's copy takes the clipboard back.

#include "XvfbServer.h"
#include "receive/ClipboardServer.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Runs xclip against the given display and returns what it printed. A failing exit is only logged,
// so the caller's comparison has to catch it.
QByteArray runXclip(const QByteArray &display, const QStringList &args,
                    const QByteArray &input = {}) {
    QProcess p;
    p.start(u"xclip"_s, QStringList{u"-display"_s, QString::fromLatin1(display)} + args);
    if (!p.waitForStarted(10000))
        qFatal("xclip did not start (install the xclip package): %s", qPrintable(p.errorString()));
    if (!input.isEmpty())
        p.write(input);
    // Ends xclip's input, also when nothing was written.
    p.closeWriteChannel();
    QByteArray out;
    const QDeadlineTimer deadline(60000);
    // No event loop runs on this thread while it waits here, so a paste can only succeed if the
    // server answers without one.
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    p.waitForFinished(1000);
    out += p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("xclip: %s", p.readAllStandardError().constData());
    return out;
}
} // namespace

// All tests share one X server and one ClipboardServer. Each test makes its own offer, which
// replaces what the test before it left, and xclip plays the other program.
class tst_ClipboardServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!m_x.display().isEmpty(), qPrintable(m_x.errorText()));
        m_server = ClipboardServer::connect(m_x.display());
        QVERIFY(m_server);
    }
    // Ends the connection while the X server behind it is still running.
    void cleanupTestCase() { m_server.reset(); }

    void anotherProgramPastes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<qsizetype>("end");
        QTest::addColumn<bool>("selection");
        // Six UTF-16 units: three letters, a blank and two Chinese characters.
        QTest::newRow("a few characters") << u"abc 中文"_s << qsizetype(0) << qsizetype(6) << false;
        QString large;
        // The running number makes each line different, so a lost or swapped slice shows up.
        for (int i = 0; large.size() < 3 * 1024 * 1024; ++i)
            large += u"%1 行 line 😀\r\n"_s.arg(i);
        QTest::newRow("megabytes, slice by slice")
            << large << qsizetype(0) << large.size() << false;
        // Starts at the e of the first "line" and stops before the l of the last one, so neither
        // end splits an emoji's surrogate pair.
        QTest::newRow("a range inside") << large << qsizetype(7) << large.size() - 9 << false;
        QTest::newRow("the selection") << large << qsizetype(0) << large.size() << true;
    }
    void anotherProgramPastes() {
        QFETCH(QString, text);
        QFETCH(qsizetype, start);
        QFETCH(qsizetype, end);
        QFETCH(bool, selection);
        ReceiveText store;
        store.append(text);
        const QClipboard::Mode mode = selection ? QClipboard::Selection : QClipboard::Clipboard;
        QVERIFY(m_server->offer(mode, {store, start, end}));
        // Counts UTF-16 units, while the paste below is measured in UTF-8 bytes.
        QCOMPARE(m_server->held(mode)->size(), end - start);
        const QByteArray pasted = runXclip(
            m_x.display(), {u"-o"_s, u"-selection"_s, selection ? u"primary"_s : u"clipboard"_s});
        const QByteArray expected = QStringView(text).mid(start, end - start).toUtf8();
        // Sizes go first, so a paste cut short fails with both numbers.
        QCOMPARE(pasted.size(), expected.size());
        QVERIFY(pasted == expected);
    }

    // Asking for TARGETS returns the list of formats the owner offers instead of the text.
    void namesItsTargets() {
        ReceiveText store;
        store.append(u"abc"_s);
        QVERIFY(m_server->offer(QClipboard::Clipboard, {store, 0, 3}));
        const QByteArray targets = runXclip(
            m_x.display(), {u"-o"_s, u"-selection"_s, u"clipboard"_s, u"-t"_s, u"TARGETS"_s});
        QVERIFY2(targets.contains("UTF8_STRING"), targets.constData());
    }

    void anotherProgramsCopyEndsIt() {
        ReceiveText store;
        store.append(u"ours"_s);
        QVERIFY(m_server->offer(QClipboard::Clipboard, {store, 0, 4}));
        // xclip serves its copy until it is ended.
        QProcess other;
        // With -quiet xclip stays in the foreground, so terminate() reaches the process that owns
        // the copy.
        other.start(u"xclip"_s, {u"-display"_s, QString::fromLatin1(m_x.display()), u"-i"_s,
                                 u"-quiet"_s, u"-selection"_s, u"clipboard"_s});
        QVERIFY2(other.waitForStarted(10000), "xclip did not start (install the xclip package)");
        other.write("theirs");
        other.closeWriteChannel();
        // The loss of ownership arrives asynchronously, so it is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->held(QClipboard::Clipboard), 10000);
        QCOMPARE(runXclip(m_x.display(), {u"-o"_s, u"-selection"_s, u"clipboard"_s}),
                 QByteArray("theirs"));
        other.terminate();
        other.waitForFinished(5000);
    }

private:
    // Declared before m_server, so it is destroyed after it.
    XvfbServer m_x;
    std::unique_ptr<ClipboardServer> m_server;
};

// A QCoreApplication is enough: the one display needed is that of m_x.
QTEST_GUILESS_MAIN(tst_ClipboardServer)
#include "tst_clipboardserver.moc"
