// A snapshot of the receive area stays as it was taken while the area goes on
// changing, also when read on another thread.

#include "receive/ReceiveArea.h"

#include <QTest>

#include <thread>

using namespace Qt::StringLiterals;

// A snapshot is taken, the area is then changed fifty times while a second thread reads the copy,
// and both that thread's reading and the copy itself must equal the text from before the changes.
class tst_ReceiveSnapshot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void staysAsTaken_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("append") << u"append"_s;
        QTest::newRow("clear") << u"clear"_s;
        QTest::newRow("edit inside") << u"edit"_s;
        QTest::newRow("trim the front") << u"front"_s;
    }
    void staysAsTaken() {
        QFETCH(QString, change);
        ReceiveArea area;
        QString expected;
        for (int i = 0; i < 3000; ++i) {
            const QString line = u"%1 行 line\r\n"_s.arg(i);
            area.append(line);
            expected += line;
        }
        // This run is plain Latin-1 and three chunks long, behind lines whose 行 lies outside
        // Latin-1.
        area.appendLatin1(QByteArray(ReceiveText::kChunkChars * 3, 'A'));
        expected += QString(ReceiveText::kChunkChars * 3, u'A');

        // Taken before the thread starts, so the reader touches only the copy and never the area.
        const ReceiveText snapshot = area.snapshot();
        QString readOnThread;
        std::thread reader([&] { readOnThread = snapshot.mid(0, snapshot.size()); });
        for (int i = 0; i < 50; ++i) {
            if (change == u"append"_s)
                area.appendLatin1(QByteArray(5000, 'B'));
            else if (change == u"clear"_s)
                area.clear();
            else if (change == u"edit"_s)
                area.replace(10 + i, 20 + i, u"编辑"_s);
            else
                area.removeFront(std::min<qsizetype>(100, area.size()));
        }
        // Joined before the first QCOMPARE, which returns on failure: destroying a joinable
        // std::thread would end the program, and readOnThread is complete only now.
        reader.join();
        QCOMPARE(readOnThread, expected);
        QCOMPARE(snapshot.toString(), expected);
    }

    void includesTheUsersEdits() {
        ReceiveArea area;
        area.append(u"abc"_s);
        // The second argument is an end, not a length: only "b" goes.
        area.replace(1, 2, u"用户"_s);
        QCOMPARE(area.snapshot().toString(), u"a用户c"_s);
    }
};

QTEST_MAIN(tst_ReceiveSnapshot)
#include "tst_receivesnapshot.moc"
