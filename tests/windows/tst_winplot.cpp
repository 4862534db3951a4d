// The plot window of the Windows build under Wine, COM1 mapped to a pty:
// lines the device sends come out of the export as they were sent, into a
// file whose name has Chinese in it, and the picture is saved.

#include "MessageBoxCatcher.h"
#include "PeerLink.h"
#include "WindowDriver.h"
#include "WindowsPlatformCheck.h"
#include "comm/ConfigFile.h"
#include "comm/MSComm.h"
#include "plot/PlotFeed.h"
#include "plot/PlotWindow.h"
#include "window/PlotActions.h"
#include "window/frmmain.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_WinPlot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void linesInCsvOut();
};

void tst_WinPlot::initTestCase() {
    QCOMPARE(windowsPlatformProblem(), QString());
    // The window's place is written at its close: into a folder of the
    // tests' own, not the prefix's Kelvora.conf that other tests read.
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(configFilePath());
    resetConfigCache();
}

void tst_WinPlot::cleanupTestCase() {
    QFile::remove(configFilePath());
}

void tst_WinPlot::linesInCsvOut() {
    PeerLink device(1);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    QCOMPARE(startWindow(w, catcher), QString());
    w.plotActions().plotAction()->trigger();
    PlotWindow *plot = w.plotActions().plotWindow();
    QVERIFY(plot);
    QVERIFY(QTest::qWaitForWindowExposed(plot));
    QCOMPARE(plot->windowTitle(), u"Kelvora 波形图 - COM1"_s);

    QByteArray sent;
    QByteArray expected = "sample,time_s,t,h\n";
    for (int i = 0; i < 500; ++i) {
        const QByteArray t = QByteArray::number(i * 0.25 - 20);
        const QByteArray h = QByteArray::number(i % 37 - 18);
        sent += "t=" + t + ",h=" + h + (i % 2 ? "\r\n" : "\n");
        expected += QByteArray::number(i) + ",," + t + ',' + h + '\n';
    }
    QVERIFY(device.write(sent));
    const auto kept = [plot] {
        QMutexLocker locker(&plot->feed().lock());
        return plot->feed().store().endSample();
    };
    QTRY_COMPARE_WITH_TIMEOUT(kept(), std::int64_t(500), 20000);

    QTemporaryDir dir;
    const QString csv = dir.filePath(u"波形数据.csv"_s);
    QSignalSpy done(plot, &PlotWindow::csvExported);
    QCOMPARE(plot->exportCsvTo(csv), QString());
    QVERIFY(done.wait(20000));
    QCOMPARE(done.at(0).at(1).toString(), QString());
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArrayList rows = file.readAll().split('\n');
    for (QByteArray &row : rows) {
        QByteArrayList fields = row.split(',');
        if (fields.size() > 2 && fields.at(0) != "sample")
            fields[1].clear(); // the read's time, not known here
        row = fields.join(',');
    }
    QCOMPARE(rows.join('\n'), expected);

    const QString png = dir.filePath(u"波形图.png"_s);
    QCOMPARE(plot->savePngTo(png), QString());
    QVERIFY(!QImage(png).isNull());
    QVERIFY2(catcher.texts().isEmpty(), qPrintable(catcher.texts().join(u" | "_s)));
}

QTEST_MAIN(tst_WinPlot)
#include "tst_winplot.moc"
