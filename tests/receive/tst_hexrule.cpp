// The hex display worked out once per burst must give exactly what the rule
// gives when it is applied byte by byte: read the area, drop the spaces at
// both ends, append a space and the pair. Random texts and bursts; the seed is
// printed so that a failure can be repeated (KELVORA_SEED=n).

#include "FakeSerialControl.h"
#include "receive/ReceiveArea.h"
#include "receive/ReceiveHandlers.h"

#include <QRadioButton>
#include <QRandomGenerator>
#include <QTest>

namespace {
QString trimSpaces(const QString &s) {
    qsizetype a = 0;
    qsizetype b = s.size();
    while (a < b && s.at(a) == u' ')
        ++a;
    while (b > a && s.at(b - 1) == u' ')
        --b;
    return s.mid(a, b - a);
}

// The rule as it reads, one byte at a time, over the whole text each time.
QString perByteRule(QString text, const QByteArray &burst) {
    for (const char b : burst) {
        QString pair = QString::number(uchar(b), 16).toUpper();
        if (pair.size() == 1)
            pair.prepend(u'0');
        text = trimSpaces(text) + u' ' + pair;
    }
    return text;
}

QString randomStart(QRandomGenerator &rng) {
    static const char16_t pieces[] = {u' ',  u' ', u' ', u'\t', u'\r',
                                      u'\n', u'a', u'Z', u'0',  u'中'};
    QString s;
    const int n = rng.bounded(3) == 0 ? 0 : rng.bounded(12);
    for (int i = 0; i < n; ++i)
        s += QChar(pieces[rng.bounded(int(std::size(pieces)))]);
    return s;
}

QByteArray randomBurst(QRandomGenerator &rng) {
    const int kind = rng.bounded(10);
    const int n = kind == 0 ? 0 : kind < 4 ? 1 : rng.bounded(1, 60);
    QByteArray b(n, Qt::Uninitialized);
    for (char &c : b)
        c = char(rng.bounded(256));
    return b;
}
} // namespace

class tst_HexRule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesPerByteRule() {
        quint32 seed = quint32(QDateTime::currentMSecsSinceEpoch());
        if (qEnvironmentVariableIsSet("KELVORA_SEED"))
            seed = quint32(qEnvironmentVariableIntValue("KELVORA_SEED"));
        qInfo("seed %u (set KELVORA_SEED to repeat)", seed);
        QRandomGenerator rng(seed);

        FakeSerialControl comm;
        QWidget frame;
        auto *option1 = new QRadioButton(&frame);
        option1->setChecked(true);
        auto *text1 = new ReceiveArea(&frame);
        ReceiveHandlers handlers(comm, ReceiveWidgets{option1, text1});
        comm.setPortOpen(true);

        for (int round = 0; round < 3000; ++round) {
            QString model = randomStart(rng);
            text1->setText(model);
            const int bursts = rng.bounded(1, 8);
            for (int k = 0; k < bursts; ++k) {
                if (rng.bounded(12) == 0) {
                    handlers.Command4_Click();
                    model.clear();
                    QCOMPARE(text1->text(), model);
                }
                const QByteArray burst = randomBurst(rng);
                if (burst.isEmpty())
                    comm.raiseEvent(CommEventCode::Receive);
                else
                    comm.feed(burst);
                handlers.MSComm1_OnComm();
                model = perByteRule(model, burst);
                if (text1->text() != model) {
                    qWarning("round %d burst %d: %s", round, k, burst.toHex(' ').constData());
                    QCOMPARE(text1->text(), model);
                }
            }
        }
    }
};

QTEST_MAIN(tst_HexRule)
#include "tst_hexrule.moc"
