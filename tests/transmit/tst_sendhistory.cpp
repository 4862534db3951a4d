// The history of texts sent by hand: the last 100 distinct, newest first,
// stepped with Up and Down from the text being typed, and kept in a file
// that is read with care: a folder, a FIFO, an oversized or broken file in
// its place is said on stderr, read as no history, without waiting, and left
// as it is. Two copies of the program sharing the file keep each other's
// texts; the file holds every entry that fits in its bound; an entry the send
// area could not take whole is refused.

#include "StderrCapture.h"
#include "transmit/SendAreaLimit.h"
#include "transmit/SendHistory.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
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
    void copiesSharingTheFileKeepEachOthers();
    void keepsEveryEntryThatFits_data();
    void keepsEveryEntryThatFits();
    void refusesAnEntryTooLongToSend();
};

namespace {
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Distinct texts of `chars` characters, newest (index 0) first: letters, or
// control characters (six bytes each in JSON).
QStringList longTexts(int count, int chars, bool control) {
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts.append(u"%1:"_s.arg(i, 3, 10, QChar(u'0')) +
                     QString(chars - 4, control ? QChar(1) : QChar(u'a' + i % 26)));
    return texts;
}
} // namespace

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

    const QByteArray before =
        kind == u"folder"_s || kind == u"fifo"_s ? QByteArray() : readFile(path);
    StderrCapture errors;
    SendHistory history(path);
    QCOMPARE(history.entries(), QStringList());
    QCOMPARE(errors.programLines(),
             QStringList{u"kelvora: "_s + path + said + u", and not written over in this run"_s});

    // Sends are remembered for the run, the file stays as it was, and
    // nothing more is said.
    StderrCapture saving;
    history.add(u"AT"_s);
    history.add(u"ATI"_s);
    QCOMPARE(history.entries(), (QStringList{u"ATI"_s, u"AT"_s}));
    QCOMPARE(saving.programLines(), QStringList());
    QCOMPARE(QFileInfo(path).isDir(), kind == u"folder"_s);
    if (kind != u"folder"_s && kind != u"fifo"_s)
        QCOMPARE(readFile(path), before);
}

void tst_SendHistory::copiesSharingTheFileKeepEachOthers() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"h.json"_s);
    SendHistory a(path);
    SendHistory b(path);
    a.add(u"alpha"_s);
    b.add(u"beta"_s);
    a.add(u"gamma"_s);
    b.add(u"delta"_s);
    const QStringList all{u"delta"_s, u"gamma"_s, u"beta"_s, u"alpha"_s};
    QCOMPARE(SendHistory(path).entries(), all);
    QCOMPARE(b.entries(), all);
    // A text sent again by the other copy moves to the front, once.
    a.add(u"beta"_s);
    QCOMPARE(SendHistory(path).entries(),
             (QStringList{u"beta"_s, u"delta"_s, u"gamma"_s, u"alpha"_s}));
}

void tst_SendHistory::keepsEveryEntryThatFits_data() {
    QTest::addColumn<int>("chars"); // of each of 100 entries
    QTest::addColumn<bool>("control");
    // 100 entries of 40000 letters: about 4.0 MB, all under the bound.
    QTest::newRow("40000 letters each") << 40000 << false;
    QTest::newRow("50000 letters each") << 50000 << false;
    QTest::newRow("7000 control characters each") << 7000 << true;
}

void tst_SendHistory::keepsEveryEntryThatFits() {
    QFETCH(int, chars);
    QFETCH(bool, control);
    const QStringList texts = longTexts(SendHistory::kMaxEntries, chars, control);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"h.json"_s);
    SendHistory history(path);
    for (qsizetype i = texts.size() - 1; i >= 0; --i)
        history.add(texts.at(i));

    // The newest that fit, as Qt's own writer lays them out: none dropped
    // that would have fitted.
    qsizetype fit = 0;
    while (fit < texts.size() &&
           QJsonDocument(QJsonArray::fromStringList(texts.first(fit + 1))).toJson().size() <=
               SendHistory::kMaxFileSize)
        ++fit;
    QVERIFY(fit > 0);
    if (chars == 40000)
        QCOMPARE(fit, texts.size());
    else
        QVERIFY(fit < texts.size());
    const QByteArray bytes = readFile(path);
    QVERIFY(bytes.size() <= SendHistory::kMaxFileSize);
    QCOMPARE(SendHistory(path).entries(), texts.first(fit));
}

void tst_SendHistory::refusesAnEntryTooLongToSend() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"h.json"_s);
    const QString tooLong(SendAreaLimit::kMaxChars + 1, u'x');
    const QString longest(SendAreaLimit::kMaxChars, u'y');
    QVERIFY(writeFile(
        path, QJsonDocument(QJsonArray::fromStringList({u"ok"_s, tooLong, longest, u"fine"_s}))
                  .toJson()));
    StderrCapture errors;
    SendHistory history(path);
    QCOMPARE(history.entries(), (QStringList{u"ok"_s, longest, u"fine"_s}));
    QCOMPARE(errors.programLines(),
             QStringList{u"kelvora: %1: entry 2 has %2 characters, more than the send area's %3; "
                         u"ignored"_s.arg(path)
                             .arg(tooLong.size())
                             .arg(SendAreaLimit::kMaxChars)});
}

QTEST_MAIN(tst_SendHistory)
#include "tst_sendhistory.moc"
