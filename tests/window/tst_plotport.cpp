// The plot window of the real main window, fed by the real serial control
// over a pseudo-terminal standing in for COM1 (directly, or served by a real
// ser2net over RFC 2217 or raw TCP): what the device sends comes
// out of "导出数据" as it was sent; the window names the port, takes nothing while closed, and
// keeps its settings and place in Kelvora.conf.

#include "CaptureDialogs.h"
#include "PtyPair.h"
#include "Ser2netServer.h"
#include "StderrCapture.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "capture/CaptureFile.h"
#include "comm/ConfigFile.h"
#include "comm/MSComm.h"
#include "comm/SerialControl.h"
#include "plot/PlotFeed.h"
#include "plot/PlotWindow.h"
#include "window/CaptureProblemText.h"
#include "window/PlotActions.h"
#include "window/frmmain.h"

#include <QAction>
#include <QFile>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <charconv>
#include <cstring>
#include <memory>
#include <random>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {
const QString kTitle = u"Kelvora 波形图"_s;

// Owns the window, its port control and the dialog answerer for one test. The constructor runs
// Form_Load, so COM1 and any config file must be in place before one is made. A constructor cannot
// stop the test, so the outcome of the wait goes into exposed, which the test checks itself.
struct RealWindow {
    RealWindow() {
        window.Form_Load();
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
    }
    // Goes through the menu action rather than making the window directly. Null means either that
    // the action produced no window or that it did not show in time; both end the calling test at
    // its QVERIFY.
    PlotWindow *openPlot() {
        window.plotActions().plotAction()->trigger();
        PlotWindow *plot = window.plotActions().plotWindow();
        return plot && QTest::qWaitForWindowExposed(plot) ? plot : nullptr;
    }

    frmmain window{new MSComm};
    CaptureDialogs dialogs;
    bool exposed = false;
};

// The feed's own thread fills the store, so the count is read under the feed's lock. endSample is
// the number after the last sample: with 3000 lines numbered from 0 it reads 3000.
std::int64_t samplesKept(PlotWindow &plot) {
    QMutexLocker locker(&plot.feed().lock());
    return plot.feed().store().endSample();
}

// A file that cannot be opened reads as empty, so a missing export shows up later as a wrong row
// count and not as an error here.
QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure. The QFile closes on return, which puts the bytes on disk before
// the window that reads them is built.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// to_chars without a precision gives the shortest text that reads back as the same double, so
// -1000.0 becomes "-1000". The longest such text has 24 characters, so 32 always suffice. No
// terminating zero is written, hence the string is built from the two pointers.
std::string shortest(double value) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Exports through the entry and its dialog, as a user does; the file's
// rows, or why not.
QList<QByteArrayList> exportRows(RealWindow &w, PlotWindow &plot, const QString &path,
                                 QString *failure, const QString &written) {
    // The spy and the dialog's answer are both set up before the trigger, so neither the signal
    // nor the dialog can come too early. The signal's second argument is the failure text, empty
    // on success. The path given to the dialog and the path read back are separate because the
    // dialog may add a suffix.
    QSignalSpy done(&plot, &PlotWindow::csvExported);
    w.dialogs.answerFileDialog(u"plotFileDialog"_s, path);
    plot.findChild<QAction *>(u"plotExportAction"_s)->trigger();
    if (!done.wait(60000)) {
        *failure = u"no export"_s;
        return {};
    }
    *failure = done.at(0).at(1).toString();
    // Splitting leaves an empty piece after the final newline, which is dropped. Empty fields
    // inside a row are kept, so a missing value still shows as a column.
    QList<QByteArrayList> rows;
    for (const QByteArray &line : contents(written).split('\n'))
        if (!line.isEmpty())
            rows.append(line.split(','));
    return rows;
}
} // namespace

// QTest runs init and cleanup around every data row, so each row gets a fresh environment and a
// fresh pseudo-terminal, and no settings carry over from one row to the next.
class tst_PlotPort : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_env = std::make_unique<TestEnvironment>();
        m_com1 = std::make_unique<PtyPair>();
        m_env->pointCom(1, m_com1->slavePath());
    }
    // The environment refers to the pseudo-terminal's path, so it goes first. The window is a
    // local of the test and is already gone by now.
    void cleanup() {
        m_env.reset();
        m_com1.reset();
    }

    void linesInCsvOut_data();
    void linesInCsvOut();
    void binaryFramesInCsvOut_data();
    void binaryFramesInCsvOut();
    void opensNamedAfterThePort();
    void takesNothingWhileClosed();
    void settingsAndPlaceAreRemembered();
    void badKeysAreSaidAndTheDefaultUsed();
    void exportRefusesWhatIsNoRegularFile();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PtyPair> m_com1;
};

void tst_PlotPort::linesInCsvOut_data() {
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("port"); // COM1 on the pty, or on a ser2net serving it
    QTest::newRow("t=,h=,v= LF") << "\n"_ba
                                 << ","_ba << true << u"pty"_s;
    QTest::newRow("unnamed; CR LF") << "\r\n"_ba
                                    << ";"_ba << false << u"pty"_s;
    QTest::newRow("unnamed tab CR") << "\r"_ba
                                    << "\t"_ba << false << u"pty"_s;
    QTest::newRow("t=,h=,v= LF, rfc2217://") << "\n"_ba
                                             << ","_ba << true << u"rfc2217"_s;
    QTest::newRow("unnamed; CR LF, tcp://") << "\r\n"_ba
                                            << ";"_ba << false << u"tcp"_s;
}

void tst_PlotPort::linesInCsvOut() {
    QFETCH(QByteArray, lineEnd);
    QFETCH(QByteArray, separator);
    QFETCH(bool, named);
    QFETCH(QString, port);
    std::unique_ptr<Ser2netServer> server;
    // Puts a server between the pseudo-terminal and the program, replacing the mapping made in
    // init. It must be started and COM1 pointed at it before the window below opens the port.
    // Being declared ahead of the window, the server also outlives it.
    if (port != u"pty"_s) {
        server = std::make_unique<Ser2netServer>(
            m_com1->slavePath(),
            port == u"tcp"_s ? Ser2netServer::Accepter::RawTcp : Ser2netServer::Accepter::Rfc2217);
        server->start();
        m_env->pointCom(1, server->address());
    }
    RealWindow w;
    QVERIFY(w.exposed);
    PlotWindow *plot = w.openPlot();
    QVERIFY(plot);
    QCOMPARE(plot->windowTitle(), kTitle + u" - COM1"_s);

    const QByteArrayList names{"t", "h", "v"};
    // The fixed seed makes a failing run repeatable on the same machine.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-1e4, 1e4);
    QByteArray sent;
    QList<QByteArrayList> expected{{"sample", "time_s"}};
    // Without names in the lines, the exported columns are numbered from 1; with them, the header
    // carries t, h and v.
    expected.first() += named ? names : QByteArrayList{"1", "2", "3"};
    const int lines = 3000;
    for (int i = 0; i < lines; ++i) {
        // The third column holds whole numbers from -1000 to 1999 and so crosses zero. The other
        // two are random values divided by 1 to 7, which gives fractions of varied length.
        QByteArrayList values;
        for (int c = 0; c < 3; ++c)
            values.append(QByteArray::fromStdString(
                shortest(c == 2 ? double(i - 1000) : spread(random) / double(1 + i % 7))));
        QByteArrayList fields;
        for (int c = 0; c < 3; ++c)
            fields.append(named ? names[c] + '=' + values[c] : values[c]);
        sent += fields.join(separator) + lineEnd;
        // Sample numbers start at 0. The empty second field stands in for the time, which is
        // blanked in the rows read back as well.
        expected.append(QByteArrayList{QByteArray::number(i), {}} + values);
    }
    // A pseudo-terminal holds only a limited amount, so the event loop has to keep running and
    // reading while 3000 lines are pushed through.
    QVERIFY(m_com1->writeWhileRunning(sent, std::chrono::seconds(60)));
    // A line ended by CR alone is taken at its end, not held for an LF.
    QTRY_COMPARE_WITH_TIMEOUT(samplesKept(*plot), std::int64_t(lines), 20000);

    QTemporaryDir dir;
    QString failure;
    // The dialog adds the suffix.
    QList<QByteArrayList> rows =
        exportRows(w, *plot, dir.filePath(u"lines"_s), &failure, dir.filePath(u"lines.csv"_s));
    QCOMPARE(failure, QString());
    QCOMPARE(rows.size(), expected.size());
    // Starts at 1 because row 0 is the header, whose "time_s" is part of the comparison.
    for (qsizetype r = 1; r < rows.size(); ++r)
        rows[r][1].clear(); // the time of the read, not known here
    QCOMPARE(rows, expected);
}

void tst_PlotPort::binaryFramesInCsvOut_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("f32");
    // The _ba literals carry their length, so the zero bytes at the start of the tail are kept; a
    // plain C string would end at the first of them.
    QTest::newRow("AA 55, 3 x f32le, tail 00 00 80 7F")
        << "[plot]\nformat=binary\nbinaryHeader=AA 55\nbinaryType=f32le\nbinaryChannels=3\n"
           "binaryTail=00 00 80 7F\n"_ba
        << "\xAA\x55"_ba
        << "\x00\x00\x80\x7F"_ba << 3 << true;
    QTest::newRow("back to back, 2 x i16be")
        << "[plot]\nformat=binary\nbinaryType=i16be\nbinaryChannels=2\n"_ba << QByteArray()
        << QByteArray() << 2 << false;
}

void tst_PlotPort::binaryFramesInCsvOut() {
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, tail);
    QFETCH(int, channels);
    QFETCH(bool, f32);
    // The file has to exist before the window is built, since the plot takes its format from it.
    QVERIFY(writeFile(m_env->configFile(), config));
    RealWindow w;
    QVERIFY(w.exposed);
    PlotWindow *plot = w.openPlot();
    QVERIFY(plot);

    std::mt19937 random(11);
    // With a header, the stream starts with ten stray bytes that the reader must skip to find the
    // first frame. Without one there is nothing to search for, so the data must start exactly on a
    // frame.
    QByteArray sent = header.isEmpty() ? QByteArray() : "\x01\x02 garbage"_ba;
    QList<QList<double>> expected;
    const int frames = 5000;
    for (int i = 0; i < frames; ++i) {
        sent += header;
        QList<double> values;
        for (int c = 0; c < channels; ++c) {
            if (f32) {
                // Clearing bit 30 keeps the exponent below its top value, so no infinity or NaN
                // turns up; a NaN would not even equal itself in the comparison below. For example
                // 0xFFFFFFFF becomes 0xBFFFFFFF, which is just above -2.
                const float value = std::bit_cast<float>(std::uint32_t(random()) & 0xBFFF'FFFFu);
                char bytes[4];
                std::memcpy(bytes, &value, 4);
                sent.append(bytes, 4);
                values.append(double(value));
            } else {
                const std::int16_t value = std::int16_t(random());
                // High byte first. The cast to unsigned keeps the sign out of the shift: -2 is
                // 0xFFFE and goes out as FF FE.
                sent += char(std::uint16_t(value) >> 8);
                sent += char(value & 0xFF);
                values.append(double(value));
            }
        }
        sent += tail;
        expected.append(values);
    }
    // In pieces that split frames anywhere.
    for (qsizetype at = 0; at < sent.size();) {
        // Pieces are 1 to 97 bytes long, cut short at the end, while a frame is 18 bytes in the
        // first row and 4 in the second. One piece can thus hold part of a frame or many of them.
        const qsizetype piece = std::min<qsizetype>(sent.size() - at, 1 + random() % 97);
        QVERIFY(m_com1->writeWhileRunning(sent.mid(at, piece), std::chrono::seconds(60)));
        at += piece;
    }
    QTRY_COMPARE_WITH_TIMEOUT(samplesKept(*plot), std::int64_t(frames), 20000);

    QTemporaryDir dir;
    QString failure;
    const QList<QByteArrayList> rows = exportRows(w, *plot, dir.filePath(u"frames.csv"_s), &failure,
                                                  dir.filePath(u"frames.csv"_s));
    QCOMPARE(failure, QString());
    QCOMPARE(rows.size(), frames + 1);
    QByteArrayList header1{"sample", "time_s"};
    for (int c = 1; c <= channels; ++c)
        header1.append(QByteArray::number(c));
    QCOMPARE(rows.first(), header1);
    for (int i = 0; i < frames; ++i) {
        const QByteArrayList &row = rows.at(i + 1);
        QCOMPARE(row.size(), channels + 2);
        QCOMPARE(row.at(0), QByteArray::number(i));
        for (int c = 0; c < channels; ++c) {
            // The number is compared, not its text. The match is exact, so the export must write
            // enough digits to give back the same double, also for values that came in as 32-bit
            // floats.
            double read = 0;
            const QByteArray &field = row.at(c + 2);
            QVERIFY(std::from_chars(field.constData(), field.constData() + field.size(), read).ec ==
                    std::errc());
            QCOMPARE(read, expected.at(i).at(c));
        }
    }
}

void tst_PlotPort::opensNamedAfterThePort() {
    RealWindow w;
    QVERIFY(w.exposed);
    PlotWindow *plot = w.openPlot();
    QVERIFY(plot);
    QVERIFY(plot->isWindow());
    QCOMPARE(plot->windowTitle(), kTitle + u" - COM1"_s);
    // The same window, raised, at the next open.
    w.window.plotActions().open();
    QCOMPARE(w.window.plotActions().plotWindow(), plot);

    click(control<QPushButton>(w.window, "Command1")); // close the port
    // The title follows the port's state, so it drops the port's name on closing and takes it back
    // when the same button opens the port again.
    QTRY_COMPARE(plot->windowTitle(), kTitle);
    click(control<QPushButton>(w.window, "Command1"));
    QTRY_COMPARE(plot->windowTitle(), kTitle + u" - COM1"_s);
}

void tst_PlotPort::takesNothingWhileClosed() {
    RealWindow w;
    QVERIFY(w.exposed);
    PlotWindow *plot = w.openPlot();
    QVERIFY(plot);
    QVERIFY(m_com1->writeWhileRunning("1,2\n3,4\n"_ba, std::chrono::seconds(20)));
    QTRY_COMPARE(samplesKept(*plot), std::int64_t(2));
    // The version is taken while the data is settled, as the base for the check after closing.
    const quint64 version = plot->feed().version();
    QVERIFY(plot->close());
    // Without proof that the bytes reached the program, an empty store would show nothing. The spy
    // sits on the control's own signal, which still fires with the plot closed.
    QSignalSpy tapped(&w.window.comm(), &SerialControl::received);
    QVERIFY(m_com1->writeWhileRunning("5,6\n7,8\n"_ba, std::chrono::seconds(20)));
    // The 8 bytes may arrive in one signal or several, so their sizes are added up.
    const auto tappedBytes = [&] {
        qsizetype bytes = 0;
        for (const QList<QVariant> &call : tapped)
            bytes += call.at(0).toByteArray().size();
        return bytes;
    };
    QTRY_COMPARE(tappedBytes(), qsizetype(8));
    // Let the feed's thread take anything that might have been handed over.
    QMetaObject::invokeMethod(
        &plot->feed(), [] {}, Qt::BlockingQueuedConnection);
    // The blocking call above returns only after the feed's thread has handled what was queued
    // before it, so both checks see the final state.
    QVERIFY(plot->feed().version() <= version + 1); // the close's clear, no more
    QCOMPARE(samplesKept(*plot), std::int64_t(0));

    // Open again: what comes from then on.
    QVERIFY(w.openPlot());
    QVERIFY(m_com1->writeWhileRunning("9,10\n"_ba, std::chrono::seconds(20)));
    // One sample means that the line sent after reopening is there and that the two sent while
    // closed are not; with those the count would be 3.
    QTRY_COMPARE(samplesKept(*plot), std::int64_t(1));
}

void tst_PlotPort::settingsAndPlaceAreRemembered() {
    PlotSettings changed;
    changed.format = PlotSettings::Format::Binary;
    changed.binary.header = "\xAA\x55";
    changed.binary.type = BinaryType::U16Be;
    changed.binary.channels = 5;
    changed.binary.tail = "\x0D\x0A";
    changed.xAxis = PlotSettings::XAxis::Time;
    changed.span = 2.5;
    changed.maxSamples = 123456;
    QRect placed;
    {
        // The inner block destroys the first window before the file is read and the second window
        // is built, so nothing can pass between them in memory.
        RealWindow w;
        QVERIFY(w.exposed);
        PlotWindow *plot = w.openPlot();
        QVERIFY(plot);
        Q_EMIT plot->settingsChanged(changed); // as "数据格式" does
        plot->setGeometry(QRect(QPoint(131, 97), QSize(640, 410)));
        QTRY_COMPARE(plot->geometry(), QRect(QPoint(131, 97), QSize(640, 410)));
        placed = plot->geometry();
        QVERIFY(plot->close());
    }
    // Byte strings are stored as quoted hex pairs. For the geometry just the key is looked for,
    // since its value is in the window's own encoding; the second window proves it by its place.
    const QString file = QString::fromUtf8(contents(m_env->configFile()));
    for (const QString &line :
         {u"format=binary"_s, u"binaryHeader=\"AA 55\""_s, u"binaryType=u16be"_s,
          u"binaryChannels=5"_s, u"binaryTail=\"0D 0A\""_s, u"xAxis=time"_s, u"span=2.5"_s,
          u"maxSamples=123456"_s, u"geometry="_s})
        QVERIFY2(file.contains(line), qPrintable(file));
    // Drops the settings held in memory, so the second window has to read them from the file.
    resetConfigCache();
    RealWindow w;
    QVERIFY(w.exposed);
    PlotWindow *plot = w.openPlot();
    QVERIFY(plot);
    QCOMPARE(plot->geometry(), placed);
    const PlotSettings &read = plot->settings();
    QCOMPARE(read.format, changed.format);
    QCOMPARE(read.binary.header, changed.binary.header);
    QCOMPARE(read.binary.type, changed.binary.type);
    QCOMPARE(read.binary.channels, changed.binary.channels);
    QCOMPARE(read.binary.tail, changed.binary.tail);
    QCOMPARE(read.xAxis, changed.xAxis);
    QCOMPARE(read.span, changed.span);
    QCOMPARE(read.maxSamples, changed.maxSamples);
}

void tst_PlotPort::badKeysAreSaidAndTheDefaultUsed() {
    // One good key among four bad ones. Format must still become binary, which shows that a bad
    // value falls back on its own without discarding the section.
    QVERIFY(writeFile(m_env->configFile(), "[plot]\nformat=binary\nbinaryHeader=AZ\n"
                                           "binaryType=f16\nspan=0\ngeometry=***\n"_ba));
    // Capturing starts before the window exists, since the complaints come while it and the plot
    // are being set up.
    StderrCapture errors;
    RealWindow w;
    QVERIFY(w.exposed);
    PlotWindow *plot = w.openPlot();
    QVERIFY(plot);
    const PlotSettings &read = plot->settings();
    QCOMPARE(read.format, PlotSettings::Format::Binary);
    QCOMPARE(read.binary.header, std::string());
    QCOMPARE(read.binary.type, BinaryType::F32Le);
    QCOMPARE(read.span, 1000.0);
    const QString path = configFilePath();
    QCOMPARE(errors.programLines().filter(u"[plot]"_s),
             (QStringList{
                 u"kelvora: %1: [plot] binaryHeader=AZ is not hex bytes; none is used"_s.arg(path),
                 u"kelvora: %1: [plot] binaryType=f16 is not one of "
                 u"i8|u8|i16le|u16le|i32le|u32le|f32le|f64le|i16be|u16be|i32be|u32be|f32be|f64be; "
                 u"f32le is used"_s.arg(path),
                 u"kelvora: %1: [plot] span=0 is not a number above 0 and at most 1e9; 1000 is "
                 u"used"_s.arg(path),
                 u"kelvora: %1: [plot] geometry=*** is not what the plot window writes; none is "
                 u"used"_s.arg(path)}));
}

void tst_PlotPort::exportRefusesWhatIsNoRegularFile() {
    RealWindow w;
    QVERIFY(w.exposed);
    PlotWindow *plot = w.openPlot();
    QVERIFY(plot);
    QVERIFY(m_com1->writeWhileRunning("1\n"_ba, std::chrono::seconds(20)));
    QTRY_COMPARE(samplesKept(*plot), std::int64_t(1));
    for (const char *action : {"plotExportAction", "plotSavePictureAction"}) {
        w.dialogs.answerFileDialog(u"plotFileDialog"_s, u"/dev/null"_s);
        plot->findChild<QAction *>(QLatin1String(action))->trigger();
        // Messages pile up over the loop. The character at index 4 is E for the export action and
        // S for the picture action, so one message is expected after the first pass and two after
        // the second.
        QTRY_COMPARE(w.dialogs.messages().size(), action[4] == 'E' ? 1 : 2);
        QVERIFY2(w.dialogs.messages().constLast().endsWith(
                     captureProblemText(CaptureProblem::NotRegularFile)),
                 qPrintable(w.dialogs.messages().constLast()));
    }
    struct stat st {};
    QCOMPARE(stat("/dev/null", &st), 0);
    // The device must still be a character device, which it would not be if an export had replaced
    // it with a file of its own.
    QVERIFY(S_ISCHR(st.st_mode));
}

QTEST_MAIN(tst_PlotPort)
#include "tst_plotport.moc"
