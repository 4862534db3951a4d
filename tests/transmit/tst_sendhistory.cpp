// The history of texts sent by hand: the last 100 distinct, newest first,
// stepped with Up and Down from the text being typed, and kept in a file
// that is read with care: a folder, a FIFO, an oversized or broken file in
// its place is said on stderr and read as no history, without waiting.

#include "StderrCapture.h"
#include "transmit/SendHistory.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

class tst_SendHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsTheLastDistinctOnes();
    void stepsFromTheTextBeingTyped();
    void typingEndsTheStepping();
    void unusableFile_data();
    void unusableFile();
};

void tst_SendHistory::keepsTheLastDistinctOnes() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"history.json"_s);
    {
        SendHistory history(path);
        for (int i = 0; i < 120; ++i)
            history.add(u"cmd %1"_s.arg(i));
        history.add(u"cmd 50"_s);
        history.add(u""_s); // nothing to remember
        QCOMPARE(history.entries().size(), SendHistory::kMaxEntries);
        QCOMPARE(history.entries().first(), u"cmd 50"_s);
        QCOMPARE(history.entries().at(1), u"cmd 119"_s);
        QCOMPARE(history.entries().last(), u"cmd 20"_s);
        QCOMPARE(history.entries().count(u"cmd 50"_s), 1);
    }
    const QStringList written = SendHistory(path).entries();
    QCOMPARE(written.size(), SendHistory::kMaxEntries);
    QCOMPARE(written.first(), u"cmd 50"_s);
    QCOMPARE(written.last(), u"cmd 20"_s);

    // Any text survives the file: quotes, line breaks, Chinese.
    SendHistory history(path);
    const QString odd = u"say \"你好\"\r\n\t\\end"_s;
    history.add(odd);
    QCOMPARE(SendHistory(path).entries().first(), odd);
}

void tst_SendHistory::stepsFromTheTextBeingTyped() {
    QTemporaryDir dir;
    SendHistory history(dir.filePath(u"h.json"_s));
    history.add(u"one"_s);
    history.add(u"two"_s);
    QLineEdit edit;
    history.attach(&edit);
    edit.setText(u"typing"_s);

    QStringList seen;
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down,
                        Qt::Key_Down, Qt::Key_Down}) {
        QTest::keyClick(&edit, key);
        seen.append(edit.text());
    }
    QCOMPARE(seen, (QStringList{u"typing"_s, u"two"_s, u"one"_s, u"one"_s, u"two"_s, u"typing"_s,
                                u"typing"_s}));
    // With a modifier the keys are the edit's own.
    QTest::keyClick(&edit, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(edit.text(), u"typing"_s);
}

void tst_SendHistory::typingEndsTheStepping() {
    QTemporaryDir dir;
    SendHistory history(dir.filePath(u"h.json"_s));
    history.add(u"one"_s);
    history.add(u"two"_s);
    QLineEdit edit;
    history.attach(&edit);
    QTest::keyClick(&edit, Qt::Key_Up);
    QTest::keyClick(&edit, Qt::Key_Up);
    QTest::keyClicks(&edit, u"!"_s);
    // The edited text is now the one being typed: Up starts from the newest.
    QTest::keyClick(&edit, Qt::Key_Up);
    QCOMPARE(edit.text(), u"two"_s);
    QTest::keyClick(&edit, Qt::Key_Down);
    QCOMPARE(edit.text(), u"one!"_s);
}

void tst_SendHistory::unusableFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said"); // after the path
    QTest::newRow("a folder") << u"folder"_s << u": not a regular file; ignored"_s;
    QTest::newRow("a FIFO") << u"fifo"_s << u": not a regular file; ignored"_s;
    QTest::newRow("larger than the bound")
        << u"large"_s << u": larger than %1 bytes; ignored"_s.arg(SendHistory::kMaxFileSize);
    QTest::newRow("not JSON") << u"broken"_s << u": not a list of texts; ignored"_s;
}

void tst_SendHistory::unusableFile() {
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"h.json"_s);
    if (kind == u"folder"_s) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == u"fifo"_s) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == u"large"_s)
            file.write("[\"" + QByteArray(SendHistory::kMaxFileSize, 'a') + "\"]");
        else
            file.write("[\"one\", ");
    }

    StderrCapture errors;
    SendHistory history(path);
    QCOMPARE(history.entries(), QStringList());
    QCOMPARE(errors.programLines(), QStringList{u"kelvora: "_s + path + said});

    // Saving never writes over a folder or a FIFO; a bad file is replaced.
    StderrCapture saving;
    history.add(u"AT"_s);
    const bool regular = kind != u"folder"_s && kind != u"fifo"_s;
    QCOMPARE(saving.programLines().size(), regular ? 0 : 1);
    QCOMPARE(QFileInfo(path).isFile(), regular);
    if (regular)
        QCOMPARE(SendHistory(path).entries(), QStringList{u"AT"_s});
}

QTEST_MAIN(tst_SendHistory)
#include "tst_sendhistory.moc"
