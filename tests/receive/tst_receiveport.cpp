// The receive handlers with the real MSComm on a pseudo-terminal: the test
// plays the device on the master side, COM1 is the slave. What the recording
// control cannot show: events raised by arrival, characters split between
// reads of the real decoder, a flood at full speed with nothing lost. The
// window's part on a pty (data held while a box is open) is tst_realreceive's.

#include "PseudoRandomBytes.h"
#include "PtyPair.h"
#include "TestEnvironment.h"
#include "comm/MSComm.h"
#include "receive/ReceiveArea.h"
#include "receive/ReceiveDisplay.h"
#include "receive/ReceiveHandlers.h"

#include <QFile>
#include <QRadioButton>
#include <QTest>

#include <thread>

using namespace Qt::StringLiterals;

class tst_ReceivePort : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_env = std::make_unique<TestEnvironment>();
        m_pty = std::make_unique<PtyPair>();
        m_env->pointCom(1, m_pty->slavePath());
        m_comm = new MSComm(this);
        m_frame = new QWidget;
        m_option1 = new QRadioButton(m_frame);
        m_option2 = new QRadioButton(m_frame);
        m_option1->setChecked(true);
        m_text1 = new ReceiveArea(m_frame);
        m_display = std::make_unique<ReceiveDisplay>(m_option1);
        m_handlers = std::make_unique<ReceiveHandlers>(*m_comm, *m_display, m_text1);
        connect(m_comm, &SerialControl::OnComm, m_frame, [this] { m_handlers->MSComm1_OnComm(); });
        try {
            m_comm->setCommPort(1);
            m_comm->setPortOpen(true);
        } catch (const CommError &e) {
            QFAIL(qPrintable(u"cannot open the pty: %1 %2"_s.arg(e.number).arg(e.detail)));
        }
    }
    void cleanup() {
        m_handlers.reset();
        delete m_frame;
        delete m_comm;
        m_pty.reset();
        m_env.reset();
    }

    void hexPairsAppear() {
        QVERIFY(m_pty->write("\x01\xab"_ba));
        QTRY_COMPARE(m_text1->text(), u"01 AB"_s);
        QVERIFY(m_pty->write("\x0f"_ba));
        QTRY_COMPARE(m_text1->text(), u"01 AB 0F"_s);
    }

    void textAppears() {
        m_option2->setChecked(true);
        QVERIFY(m_pty->write("hello\r\nworld"_ba));
        QTRY_COMPARE(m_text1->text(), u"hello\r\nworld"_s);
    }

    void optionSwitchBetweenBursts() {
        QVERIFY(m_pty->write("\x01\xab"_ba));
        QTRY_COMPARE(m_text1->text(), u"01 AB"_s);
        m_option2->setChecked(true);
        QVERIFY(m_pty->write("hi"_ba));
        QTRY_COMPARE(m_text1->text(), u"01 ABhi"_s);
        m_option1->setChecked(true);
        QVERIFY(m_pty->write("\x0d"_ba));
        QTRY_COMPARE(m_text1->text(), u"01 ABhi 0D"_s);
    }

    void splitCharacter_data() {
        QTest::addColumn<bool>("hexAfter"); // Option1 checked between the bursts
        QTest::addColumn<QString>("shown");
        // 中 is E4 B8 AD: the first burst ends after E4 B8.
        QTest::newRow("a E4 B8 | AD b, text") << false << u"a中b"_s;
        // Switched to hex, the held bytes come out as pairs in front of the new.
        QTest::newRow("a E4 B8 | AD b, hex") << true << u"a E4 B8 AD 62"_s;
    }

    void splitCharacter() {
        QFETCH(bool, hexAfter);
        m_option2->setChecked(true);
        QVERIFY(m_pty->write("a\xe4\xb8"_ba));
        QTRY_COMPARE(m_text1->text(), u"a"_s);
        QTRY_COMPARE(m_comm->InBufferCount(), 0);
        if (hexAfter)
            m_option1->setChecked(true);
        QVERIFY(m_pty->write("\xad"
                             "b"_ba));
        QFETCH(QString, shown);
        QTRY_COMPARE(m_text1->text(), shown);
    }

    void tenMegabytesAtFullSpeedShownComplete() {
        constexpr qsizetype kBytes = 10 * 1000 * 1000;
        const QByteArray data = pseudoRandomBytes(kBytes);
        bool written = false;
        std::thread writer([&] { written = m_pty->write(data); });
        QTRY_VERIFY_WITH_TIMEOUT(m_text1->size() >= 3 * kBytes - 1, 120000);
        writer.join();
        QVERIFY(written);
        QCOMPARE(m_text1->size(), 3 * kBytes - 1);
        const QByteArray expected = data.toHex(' ').toUpper();
        QVERIFY(m_text1->text().toLatin1() == expected);
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PtyPair> m_pty;
    MSComm *m_comm = nullptr;
    QWidget *m_frame = nullptr;
    QRadioButton *m_option1 = nullptr;
    QRadioButton *m_option2 = nullptr;
    ReceiveArea *m_text1 = nullptr;
    std::unique_ptr<ReceiveDisplay> m_display;
    std::unique_ptr<ReceiveHandlers> m_handlers;
};

QTEST_MAIN(tst_ReceivePort)
#include "tst_receiveport.moc"
