// The link label: a click asks the desktop to open the user guide and
// changes nothing else.

#include "MessageBoxCatcher.h"
#include "WindowDriver.h"
#include "window/LinkLabel.h"
#include "window/UserGuide.h"
#include "window/frmmain.h"

#include <QDesktopServices>
#include <QTest>

using namespace Qt::StringLiterals;

// Stands in for the desktop: records every address it is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // Q_INVOKABLE is needed because QDesktopServices calls the handler by its name through the
    // meta-object.
    Q_INVOKABLE void open(const QUrl &url) { opened.append(url); }
};

class LinkLabelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void clickOpensTheGuide();
    void otherPressesDoNothing_data();
    void otherPressesDoNothing();

private:
    UrlRecorder m_recorder;
    // Kept from init(), so cleanup() takes away the handler of the very scheme it was set for.
    QString m_scheme;
};

void LinkLabelTest::init() {
    m_recorder.opened.clear();
    m_scheme = userGuideUrl().scheme();
    QVERIFY(!m_scheme.isEmpty());
    // From here on addresses of the guide's scheme go to the recorder, so no viewer or browser
    // opens during the tests.
    QDesktopServices::setUrlHandler(m_scheme, &m_recorder, "open");
}

void LinkLabelTest::cleanup() {
    QDesktopServices::unsetUrlHandler(m_scheme);
}

void LinkLabelTest::clickOpensTheGuide() {
    auto *comm = new FakeSerialControl;
    frmmain w(comm);
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MessageBoxCatcher catcher;
    // Cleared after loading, so that whatever the log holds at the end can only come from the
    // clicks.
    comm->clearLog();
    const QRect geometry = w.geometry();
    const QString caption = control<QWidget>(w, "Command1")->property("text").toString();

    auto *link = control<LinkLabel>(w, "Label10");
    click(link);
    QCOMPARE(m_recorder.opened, QList<QUrl>{userGuideUrl()});
    // Each click opens it again.
    click(link);
    click(link);
    // One click before and two here make three; a link that worked once would stay at one.
    QCOMPARE(m_recorder.opened.size(), 3);

    QVERIFY(catcher.caught().isEmpty());
    QVERIFY(comm->log().isEmpty());
    QCOMPARE(w.geometry(), geometry);
    QCOMPARE(control<QWidget>(w, "Command1")->property("text").toString(), caption);
    QVERIFY(w.isVisible());
}

void LinkLabelTest::otherPressesDoNothing_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("pressAt");
    // Both points are relative to the label. It is 73 pixels wide in this test, so x = 200 is well
    // outside it.
    QTest::addColumn<QPoint>("releaseAt");
    QTest::newRow("right button") << int(Qt::RightButton) << QPoint(10, 8) << QPoint(10, 8);
    QTest::newRow("left, released outside")
        << int(Qt::LeftButton) << QPoint(10, 8) << QPoint(200, 8);
}

void LinkLabelTest::otherPressesDoNothing() {
    QFETCH(int, button);
    QFETCH(QPoint, pressAt);
    QFETCH(QPoint, releaseAt);
    QWidget parent;
    auto *link = new LinkLabel(&parent);
    link->setText(u"进入我得博客"_s);
    // Label10's place in the real window: 9360, 5640, 1095 and 255 twips divided by 15.
    link->setGeometry(624, 376, 73, 17);
    parent.resize(702, 411);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    int clicks = 0;
    connect(link, &LinkLabel::clicked, this, [&clicks] { ++clicks; });

    QTest::mousePress(link, Qt::MouseButton(button), {}, pressAt);
    QTest::mouseRelease(link, Qt::MouseButton(button), {}, releaseAt);
    QCOMPARE(clicks, 0);
    // The same label does react to a plain left click.
    QTest::mouseClick(link, Qt::LeftButton, {}, pressAt);
    // Shows that the signal is connected and the spot can be clicked, so the zero above was not an
    // accident of the set-up.
    QCOMPARE(clicks, 1);
}

QTEST_MAIN(LinkLabelTest)
#include "tst_linklabel.moc"
