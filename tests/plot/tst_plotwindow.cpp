// The plot window, offscreen: lines and frames in through its slot, the
// CSV out equal to what was sent; a spike among ten million samples drawn;
// the legend, pause and following; a refused export; a screenshot to look at.

#include "plot/PlotFeed.h"
#include "plot/PlotView.h"
#include "plot/PlotWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <random>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {
// Without a precision, to_chars writes the fewest digits that read back as the same double. That
// takes 24 characters at most, so 32 bytes hold any value. The expected CSV is built with this, so
// the export must print the same shortest form.
QByteArray shortest(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return QByteArray(buffer, end - buffer);
}

// Microseconds to seconds with six decimals: 2500 gives "0.002500". The remainder is padded on the
// left, or 2500 would read as ".2500". A negative time would put its sign among the decimals, so
// callers pass differences from the first stamp.
QByteArray timeText(std::int64_t us) {
    return QByteArray::number(us / 1'000'000) + '.' +
           QByteArray::number(us % 1'000'000).rightJustified(6, '0');
}

// The end index of the store, read under the feed's lock. The lock goes on return, so the tests
// can poll this in QTRY_COMPARE without holding it while events run.
std::int64_t samplesKept(PlotWindow &window) {
    QMutexLocker locker(&window.feed().lock());
    return window.feed().store().endSample();
}

// The bytes in pieces of pseudo-random size, each stamped 1 ms after the
// last; the CSV rows of the samples each piece completes get its time.
struct Delivery {
    // pieces[i] arrives at stamps[i], in nanoseconds; both vectors have the same length.
    std::vector<QByteArray> pieces;
    std::vector<std::int64_t> stamps;
};

// Cuts land anywhere, also inside a number or between "\r" and "\n", so the parser has to carry
// state from one read to the next.
Delivery cut(const QByteArray &bytes, std::mt19937_64 &random) {
    Delivery d;
    std::uniform_int_distribution<qsizetype> size(1, 300);
    std::int64_t stamp = 1'000'000'000;
    for (qsizetype at = 0; at < bytes.size();) {
        // The last piece is clipped to what is left, so the pieces joined give the input again.
        const qsizetype n = std::min(size(random), bytes.size() - at);
        d.pieces.push_back(bytes.mid(at, n));
        d.stamps.push_back(stamp);
        stamp += 1'000'000;
        at += n;
    }
    return d;
}

void deliver(PlotWindow &window, const Delivery &d) {
    for (std::size_t i = 0; i < d.pieces.size(); ++i)
        window.takeReceived(d.pieces[i], d.stamps[i]);
}

// Runs an export to its end and returns the file's bytes. Failures go to qFatal because QCOMPARE
// and QVERIFY leave with a plain return, which a function with a result can't use.
QByteArray exported(PlotWindow &window, const QString &path) {
    // wait() counts only signals that come while it runs, so this relies on csvExported being
    // emitted from the event loop, after exportCsvTo has returned.
    QSignalSpy done(&window, &PlotWindow::csvExported);
    const QString refused = window.exportCsvTo(path);
    if (!refused.isEmpty())
        qFatal("export refused: %s", qPrintable(refused));
    // The signal's second argument is the error text, empty on success.
    if (!done.wait(60000) || !done.at(0).at(1).toString().isEmpty())
        qFatal("export failed");
    // Opened without the Text flag, so line ends are compared as they were written.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no export file");
    return file.readAll();
}
} // namespace

class TestPlotWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesInCsvOutEqual();
    void framesInCsvOutEqual();
    void spikeAmongTenMillionIsDrawn();
    void legendPauseAndFollowing();
    void extremeValuesAreDrawnWithinTheView_data();
    void extremeValuesAreDrawnWithinTheView();
    void exportRefusesWhatIsNoRegularFile();
    void formatDialogAppliesBinaryFrames();
    void screenshot();

private:
    // Shared by all tests, so each export uses a file name of its own. The folder goes with the
    // test object.
    QTemporaryDir m_dir;
};

// Builds the bytes to send and the rows to expect side by side, then works out each row's time
// from the piece that completed its line.
void TestPlotWindow::linesInCsvOutEqual() {
    // Braces, because PlotWindow window(PlotSettings()) would declare a function.
    PlotWindow window{PlotSettings{}};
    window.show();
    QCOMPARE(window.windowTitle(), u"Kelvora 波形图"_s);
    window.setPortName(u"COM3"_s);
    QCOMPARE(window.windowTitle(), u"Kelvora 波形图 - COM3"_s);

    // A fixed seed, so a failure comes back with the same input on the next run.
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    std::uniform_int_distribution<int> kind(0, 9);
    const char *ends[] = {"\n", "\r\n", "\r"};
    QByteArray sent;
    std::vector<QByteArray> rows;        // sample's values as CSV fields
    std::vector<qsizetype> rowEndOffset; // where in the bytes its line ended
    for (int line = 0; line < 3000; ++line) {
        // The first line is forced to carry all three values. Channels are numbered as they first
        // appear, so a first line of kind 1 would give the columns b, 1, a.
        const int k = line == 0 ? 2 : kind(random);
        const double a = value(random), b = value(random), c = value(random);
        if (k == 0) {
            sent += "status ok";
        } else if (k == 1) {
            // Channel a missing: a gap.
            sent += "b=" + shortest(b) + ' ' + shortest(c);
            // The first comma ends the time field, the second ends the empty field of a.
            rows.push_back(",," + shortest(b) + ',' + shortest(c));
        } else {
            // Both name signs and two separators in one line. The last value has no name and goes
            // to channel "1".
            sent += "a:" + shortest(a) + ",b=" + shortest(b) + ';' + shortest(c);
            rows.push_back(',' + shortest(a) + ',' + shortest(b) + ',' + shortest(c));
        }
        // Taken before the line end is appended, so the offset is that of the end's first byte.
        // For "\r\n" this is the "\r", which already completes the line. Lines of kind 0 hold no
        // number and make no sample, so they get no entry and rows and offsets stay in step.
        if (k != 0)
            rowEndOffset.push_back(sent.size());
        sent += ends[line % 3];
    }
    // A line first begins with "a", so the channels come as a, b, 1.
    QVERIFY(sent.startsWith("a:"));
    const Delivery delivery = cut(sent, random);
    deliver(window, delivery);
    // Counts samples, not lines: the "status ok" lines must not add to it.
    QTRY_COMPARE_WITH_TIMEOUT(samplesKept(window), std::int64_t(rows.size()), 10000);

    // The piece that carried each line's end gives its time.
    std::vector<std::int64_t> pieceEnd;
    // Running total: pieceEnd[i] is the offset just past piece i. Pieces of 100 and 50 bytes give
    // 100 and 150, and a line end at offset 100 then belongs to the second piece.
    qsizetype total = 0;
    for (const QByteArray &piece : delivery.pieces)
        pieceEnd.push_back(total += piece.size());
    QByteArray expected = "sample,time_s,a,b,1\n";
    std::size_t piece = 0;
    std::int64_t firstStamp = -1;
    // Line ends rise with r, so piece only moves forward and one pass over the pieces is enough.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The line ends at rowEndOffset (its end byte is there).
        while (pieceEnd[piece] <= rowEndOffset[r])
            ++piece;
        // Time zero is the stamp of the first sample, not of the first piece. A row completed
        // three pieces later is 3,000,000 ns on, which makes 3000 us and "0.003000".
        if (firstStamp < 0)
            firstStamp = delivery.stamps[piece];
        expected += QByteArray::number(qulonglong(r)) + ',' +
                    timeText((delivery.stamps[piece] - firstStamp) / 1000) + rows[r] + '\n';
    }
    const QByteArray csv = exported(window, m_dir.filePath(u"lines.csv"_s));
    // The start is compared first, so a wrong header or early row shows up in a short text.
    QCOMPARE(csv.left(300), expected.left(300));
    QCOMPARE(csv, expected);
}

// Frames of 22 bytes: a 2-byte header, four floats and a 4-byte tail, with garbage put between
// some of them.
void TestPlotWindow::framesInCsvOutEqual() {
    PlotSettings settings;
    settings.format = PlotSettings::Format::Binary;
    settings.binary.header = "\xAA\x55";
    settings.binary.type = BinaryType::F32Le;
    settings.binary.channels = 4;
    // The length is given because the tail begins with zero bytes, at which a plain C string would
    // end.
    settings.binary.tail = std::string("\x00\x00\x80\x7F", 4);
    PlotWindow window{PlotSettings{}};
    window.show();
    // The window starts with the default settings and is switched while open, so the change of
    // format is tried as well.
    window.setSettings(settings);

    std::mt19937_64 random(2);
    std::uniform_real_distribution<float> value(-1000, 1000);
    QByteArray sent;
    QByteArray rows;
    for (int f = 0; f < 2000; ++f) {
        // Nine bytes that begin like a header and then differ. It happens for f = 7, 107, ...
        // 1907, so 20 times, which is where the 20 * 9 lost bytes below come from.
        if (f % 100 == 7)
            sent += "\xAA\x13garbage";
        sent += "\xAA\x55";
        QByteArray row = QByteArray::number(f) + ",0.000000";
        for (int c = 0; c < 4; ++c) {
            const float v = value(random);
            // Copies the float as it lies in memory, which is F32Le on a little-endian machine.
            sent += QByteArray(reinterpret_cast<const char *>(&v), 4);
            // Widened before printing, as the store holds doubles: 0.1f gives 0.10000000149011612,
            // not 0.1.
            row += ',' + shortest(double(v));
        }
        sent += QByteArray("\x00\x00\x80\x7F", 4);
        rows += row + '\n';
    }
    // One read: all share its time.
    window.takeReceived(sent, 42);
    QTRY_COMPARE_WITH_TIMEOUT(samplesKept(window), std::int64_t(2000), 10000);
    QCOMPARE(exported(window, m_dir.filePath(u"frames.csv"_s)), "sample,time_s,1,2,3,4\n" + rows);
    QMutexLocker locker(&window.feed().lock());
    QCOMPARE(window.feed().status().losses.lostBytes, std::uint64_t(20 * 9));
}

void TestPlotWindow::spikeAmongTenMillionIsDrawn() {
    constexpr int kSamples = 10'000'000;
    PlotSettings settings;
    settings.format = PlotSettings::Format::Binary;
    settings.binary.type = BinaryType::F32Le;
    settings.binary.channels = 1;
    // The span covers all samples, so at 900 pixels one column stands for over 11,000 of them.
    // Drawing just some samples of each column would most likely miss the spike.
    settings.span = kSamples;
    PlotWindow window{settings};
    window.resize(900, 520);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(0, 1);
    std::vector<float> values(kSamples);
    for (float &v : values)
        v = noise(random);
    // The noise stays below 1, so on a scale up to 1000 it takes about a thousandth of the height.
    values[6'543'210] = 1000;
    const QByteArray all(reinterpret_cast<const char *>(values.data()), kSamples * 4);
    // 1 MiB is a multiple of the 4-byte frame, so no read splits a value. mid() clips the last
    // piece, and the offset serves as a rising time stamp.
    for (qsizetype at = 0; at < all.size(); at += 1 << 20)
        window.takeReceived(all.mid(at, 1 << 20), at);
    QTRY_COMPARE_WITH_TIMEOUT(samplesKept(window), std::int64_t(kSamples), 60000);

    const QImage image = window.view()->grab().toImage();
    const QColor color = PlotView::channelColor(u"1"_s);
    // The spike reaches the top fifth of the curves; the noise stays at the bottom.
    int spikeColumns = 0;
    for (int x = 0; x < image.width(); ++x) {
        // 22 rows at the top and 40 at the bottom are outside the curves, 62 together. An image
        // 462 high has 400 rows of curves, and rows 22 to 101 are searched. These margins repeat
        // the view's layout and must change with it.
        for (int y = 22; y < 22 + (image.height() - 62) / 5; ++y) {
            if (image.pixelColor(x, y) == color) {
                ++spikeColumns;
                // One hit is enough, as columns are counted and not pixels.
                break;
            }
        }
    }
    // Up to three columns, since the lines that join the spike to its neighbours may colour the
    // columns beside it.
    QVERIFY2(spikeColumns >= 1 && spikeColumns <= 3, qPrintable(QString::number(spikeColumns)));
}

void TestPlotWindow::legendPauseAndFollowing() {
    PlotWindow window{PlotSettings{}};
    window.resize(900, 520);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PlotView *view = window.view();
    window.takeReceived("x=1,y=2\nx=2,y=3\nx=3,y=1\n"_ba, 1);
    QTRY_COMPARE(samplesKept(window), std::int64_t(3));
    // The clicks below aim at the entry's centre, so the entry must have its rectangle first.
    QTRY_VERIFY(!view->legendEntry(u"y"_s).isEmpty());

    QTest::mouseClick(view, Qt::LeftButton, {}, view->legendEntry(u"y"_s).center());
    QVERIFY(!view->isChannelShown(u"y"_s));
    QVERIFY(view->isChannelShown(u"x"_s));
    QTest::mouseClick(view, Qt::LeftButton, {}, view->legendEntry(u"y"_s).center());
    QVERIFY(view->isChannelShown(u"y"_s));

    auto *pause = window.findChild<QAction *>(u"plotPauseAction"_s);
    QVERIFY(pause);
    QCOMPARE(pause->shortcut(), QKeySequence(Qt::Key_Space));
    QVERIFY(view->isFollowing());
    // Sent to the window and not to the view, so that the action's shortcut has to catch it.
    QTest::keyClick(&window, Qt::Key_Space);
    QVERIFY(pause->isChecked());
    QVERIFY(!view->isFollowing());
    // Paused: what comes is kept, the view stays.
    const double to = view->viewTo();
    window.takeReceived("x=4\nx=5\n"_ba, 2);
    QTRY_COMPARE(samplesKept(window), std::int64_t(5));
    // repaint() paints at once, which gives a view that still followed the chance to move before
    // the end is compared.
    view->repaint();
    QCOMPARE(view->viewTo(), to);
    QTest::mouseDClick(view, Qt::LeftButton, {}, view->rect().center());
    QVERIFY(view->isFollowing());
    QVERIFY(!pause->isChecked());
    view->repaint();
    // The view's end is one past the last sample: samples 0 to 4 give 5.
    QCOMPARE(view->viewTo(), 5.0);

    // The wheel zooms and stops following.
    QWheelEvent wheel(QPointF(view->rect().center()),
                      view->mapToGlobal(QPointF(view->rect().center())), {}, QPoint(0, 120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    // sendEvent returns after the event is handled, so the state can be checked at once. An angle
    // of 120 is one notch of a common wheel.
    QApplication::sendEvent(view, &wheel);
    QVERIFY(!view->isFollowing());
    QVERIFY(pause->isChecked());
    QVERIFY(view->viewTo() - view->viewFrom() < 1000);

    for (const char *name : {"plotExportAction", "plotSavePictureAction", "plotClearAction"})
        QVERIFY(window.findChild<QAction *>(QLatin1String(name)));
    QCOMPARE(window.findChild<QAction *>(u"plotExportAction"_s)->shortcut(),
             QKeySequence(Qt::CTRL | Qt::Key_E));
    QCOMPARE(window.findChild<QAction *>(u"plotSavePictureAction"_s)->shortcut(),
             QKeySequence(Qt::CTRL | Qt::Key_S));
    window.findChild<QAction *>(u"plotClearAction"_s)->trigger();
    // The end index itself returns to 0, so the numbering starts again after a clear.
    QTRY_COMPARE(samplesKept(window), std::int64_t(0));
}

// Each repeat makes 7 samples. One repeat spreads them over the whole width, 5000 make 35,000
// samples or nearly 40 to a pixel, so sparse and dense drawing are both tried.
void TestPlotWindow::extremeValuesAreDrawnWithinTheView_data() {
    QTest::addColumn<int>("repeat");
    QTest::newRow("a sample a few pixels") << 1;
    QTest::newRow("many samples a pixel") << 5000;
}

// 1e308 and -1e308 side by side would overflow a naive scale; infinities and
// NaN are not drawn; the finite extremes still reach the top and the bottom.
void TestPlotWindow::extremeValuesAreDrawnWithinTheView() {
    QFETCH(int, repeat);
    PlotWindow window{PlotSettings{}};
    window.resize(900, 520);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QByteArray lines;
    // The finite values run from -1.7976931348623157e308, the lowest double, to 1e308. Their
    // difference, about 2.8e308, is past the largest double, so high minus low would be infinite.
    for (int i = 0; i < repeat; ++i)
        lines += "1e308\n-1e308\ninf\n-inf\nnan\n5e-324\n-1.7976931348623157e308\n"_ba;
    window.takeReceived(lines, 1);
    // All seven lines count: inf and nan are numbers to the parser, even though they are not
    // drawn.
    QTRY_COMPARE(samplesKept(window), std::int64_t(7 * repeat));
    window.view()->setSpan(7 * repeat);
    const QImage image = window.view()->grab().toImage();
    const QColor color = PlotView::channelColor(u"1"_s);
    // The curves' area: below the legend, above the axis and the counters.
    int top = image.height(), bottom = -1;
    for (int y = 22; y < image.height() - 40; ++y) {
        // The columns at the left and right edges are left out, since something there may share
        // the channel's colour.
        for (int x = 64; x < image.width() - 12; ++x) {
            if (image.pixelColor(x, y) == color) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    QVERIFY2(top < 22 + 60 && bottom > image.height() - 40 - 60,
             qPrintable(u"curve from %1 to %2"_s.arg(top).arg(bottom)));
}

void TestPlotWindow::exportRefusesWhatIsNoRegularFile() {
    PlotWindow window{PlotSettings{}};
    window.show();
    // One sample, so that a refusal comes from the path and not from an empty store.
    window.takeReceived("1\n"_ba, 1);
    QTRY_COMPARE(samplesKept(window), std::int64_t(1));
    QCOMPARE(window.exportCsvTo(u"/dev/null"_s), u"这不是一个普通文件"_s);
    QCOMPARE(window.savePngTo(u"/dev/null"_s), u"这不是一个普通文件"_s);
    QCOMPARE(window.exportCsvTo(m_dir.path()), u"这是一个文件夹"_s);
    // The device must still be a character device afterwards. An export that wrote a new file and
    // renamed it over the path would leave a regular file there.
    struct stat st {};
    QCOMPARE(stat("/dev/null", &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));
}

// "数据格式" as a user fills it: a header that is no hex is refused and the
// dialog stays; then binary frames are read with what it says.
void TestPlotWindow::formatDialogAppliesBinaryFrames() {
    PlotWindow window{PlotSettings{}};
    window.show();
    QSignalSpy changed(&window, &PlotWindow::settingsChanged);
    bool refusedBadHeader = false;
    // Queued before the action is triggered: the modal dialog blocks trigger(), and the timer then
    // fires in the dialog's own event loop. Started after trigger(), it would come too late to
    // close it.
    QTimer::singleShot(0, &window, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != u"plotFormatDialog"_s) {
            qWarning("no format dialog");
            // Closes an unexpected dialog, or trigger() would not return. refusedBadHeader stays
            // false, so the test then fails below.
            if (dialog)
                dialog->reject();
            return;
        }
        dialog->findChild<QComboBox *>(u"format"_s)->setCurrentIndex(1);
        dialog->findChild<QLineEdit *>(u"binaryHeader"_s)->setText(u"AG"_s);
        dialog->findChild<QComboBox *>(u"binaryType"_s)->setCurrentText(u"i16be"_s);
        dialog->findChild<QSpinBox *>(u"binaryChannels"_s)->setValue(2);
        dialog->findChild<QLineEdit *>(u"binaryTail"_s)->setText(u"0d 0a"_s);
        dialog->accept();
        // An accepted dialog hides, so still being visible means that "AG" was refused.
        refusedBadHeader = dialog->isVisible();
        dialog->findChild<QLineEdit *>(u"binaryHeader"_s)->setText(u"AA 55"_s);
        dialog->accept();
    });
    window.findChild<QAction *>(u"plotFormatAction"_s)->trigger();
    QVERIFY(refusedBadHeader);
    // One signal for two presses of accept: the refused one must not announce any change.
    QCOMPARE(changed.size(), 1);
    const PlotSettings settings = window.settings();
    QCOMPARE(settings.format, PlotSettings::Format::Binary);
    QCOMPARE(settings.binary.header, std::string("\xAA\x55"));
    QCOMPARE(settings.binary.type, BinaryType::I16Be);
    QCOMPARE(settings.binary.channels, 2);
    QCOMPARE(settings.binary.tail, std::string("\r\n"));
    // FF FE is -2 and 01 00 is 256 with the high byte first; read the other way round they would
    // be -257 and 1. The _ba literal knows its length, so the zero byte does not end it.
    window.takeReceived("\xAA\x55\xFF\xFE\x01\x00\r\n"_ba, 1);
    QTRY_COMPARE(samplesKept(window), std::int64_t(1));
    QCOMPARE(exported(window, m_dir.filePath(u"dialog.csv"_s)),
             "sample,time_s,1,2\n0,0.000000,-2,256\n"_ba);
}

void TestPlotWindow::screenshot() {
    PlotWindow window{PlotSettings{}};
    window.resize(900, 520);
    window.setPortName(u"COM1"_s);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QByteArray lines;
    // Three curves over t = 0 to 14.99. The ramp climbs from -1 to just under 1 every 300 samples
    // and is left out for i = 1000 to 1200, which shows a gap in the picture.
    for (int i = 0; i < 1500; ++i) {
        const double t = i / 100.0;
        lines += "sin:" + shortest(std::round(std::sin(t) * 1000) / 1000) +
                 ",cos:" + shortest(std::round(std::cos(t * 0.7) * 500) / 1000);
        if (i < 1000 || i > 1200)
            lines += ",ramp=" + QByteArray::number((i % 300) / 150.0 - 1);
        lines += "\r\n";
        // Lines without a number between the samples. They are skipped, so the count stays at
        // 1500.
        if (i % 97 == 0)
            lines += "no numbers here\r\n";
    }
    window.takeReceived(lines, 1);
    QTRY_COMPARE(samplesKept(window), std::int64_t(1500));
    QWidget *view = window.view();
    // The values at the mouse, as a move over the curves shows them.
    QMouseEvent move(QEvent::MouseMove, QPointF(600, 200), view->mapToGlobal(QPointF(600, 200)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    // Beside the test program and not in m_dir, so the picture is still there after the run.
    const QString path = QCoreApplication::applicationDirPath() + u"/plotwindow.png"_s;
    QVERIFY(window.grab().save(path));
    QVERIFY(window.savePngTo(m_dir.filePath(u"view.png"_s)).isEmpty());
    // Loaded again, since an empty refusal alone doesn't prove that a readable picture was
    // written.
    QVERIFY(!QImage(m_dir.filePath(u"view.png"_s)).isNull());
    qInfo("screenshot: %s", qPrintable(path));
}

// Creates the application object that widgets need. The moc output is included below because the
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestPlotWindow)
#include "tst_plotwindow.moc"
