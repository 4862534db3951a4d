/*
 * Keeps a set of window options in step between the configuration, the options dialog and the
 * controls. The constructor and the dialog both pass their values to setValues, the one place
 * where a change is saved and takes effect. An event filter on the window lays the controls out
 * again at a resize and stores the state at close. restoreAtStart reads back what keepPort and
 * keepAll stored, fills the widgets and tries to open the port.
 */
#include "window/WindowOptions.h"

#include "Module1.h"
#include "comm/ConfigKeys.h"
#include "comm/SerialControl.h"
#include "port/PortHandlers.h"
#include "receive/ReceiveArea.h"
#include "window/PortComboBox.h"
#include "window/PortMenu.h"
#include "window/SendActions.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

namespace {
// The letters a pick derives from the parity list's entries, in their order
// (none, odd, even, in the window's language).
constexpr char16_t kParityLetters[] = u"NOE";

// findText gives -1 for text the list lacks, which clears the choice; the edit text is set after
// that, so a value outside the entries still shows.
void showInList(QComboBox *list, const QString &text) {
    list->setCurrentIndex(list->findText(text));
    list->setEditText(text);
}
} // namespace

// The form must be set up before this runs: the four rectangles taken here are the unstretched
// places that placeGrowingControls measures from.
WindowOptions::WindowOptions(const WindowOptionWidgets &widgets, Module1 &state,
                             SerialControl &comm, PortHandlers &port, SendActions &sendActions,
                             PortMenu &portMenu)
    : QObject(widgets.window)
    , m_w(widgets)
    , m_state(state)
    , m_comm(comm)
    , m_port(port)
    , m_action(new QAction(tr("选项(&O)…"), this))
    , m_text1Rect(widgets.Text1->geometry())
    , m_text2Rect(widgets.Text2->geometry())
    , m_label10Rect(widgets.Label10->geometry())
    , m_frame3Rect(widgets.Frame3->geometry()) {
    m_action->setObjectName(QStringLiteral("options"));
    connect(m_action, &QAction::triggered, this, &WindowOptions::openDialog);
    m_w.Text1->addContextActions({m_action});
    sendActions.addMenuEntry(m_action);
    portMenu.menu()->addSeparator();
    portMenu.menu()->addAction(m_action);

    m_w.window->installEventFilter(this);
    // After the window's own handler: the pick has run.
    connect(m_w.Combo1, &PortComboBox::picked, this, &WindowOptions::keepPort);
    // Ended by a signal, the window is not closed.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &WindowOptions::keepAll);

    const WindowOptionValues saved = WindowOptionValues::fromConfig();
    if (saved.resizable) {
        // Set first, since placeGrowingControls reads m_values. setValues below then sees no
        // change in resizable and leaves the restored size alone.
        m_values.resizable = true;
        applyResizable(true);
        const QByteArray geometry =
            QByteArray::fromBase64(configValue(ConfigKeys::windowGeometry).toLatin1(),
                                   QByteArray::AbortOnBase64DecodingErrors);
        if (!geometry.isEmpty())
            m_w.window->restoreGeometry(geometry);
        placeGrowingControls();
    }
    setValues(saved);
}

void WindowOptions::setValues(const WindowOptionValues &values) {
    const WindowOptionValues before = m_values;
    // The first call comes from the constructor with values just read, so nothing is written back.
    // The same flag holds back keepAll below, which would otherwise overwrite the kept port and
    // text before restoreAtStart has read them.
    if (m_applied && values != before)
        values.save();
    m_values = values;
    if (values.resizable != before.resizable)
        applyResizable(values.resizable);
    m_w.Text1->setScrollBarShown(values.scrollBar);
    m_port.setApplyListsOnOpen(values.applyListsOnOpen);
    if (values.enterSends)
        m_w.Text2->installEventFilter(this);
    else
        m_w.Text2->removeEventFilter(this);
    // Kept from the moment it is asked for, not only at the next exit.
    if (m_applied && values.restoreLast && !before.restoreLast)
        keepAll();
    m_applied = true;
}

void WindowOptions::openDialog() {
    OptionsDialog dialog(m_values, m_w.window);
    if (dialog.exec() == QDialog::Accepted)
        setValues(dialog.values());
}

QString WindowOptions::listsNote(bool listsDiffer) const {
    if (!listsDiffer || m_values.applyListsOnOpen)
        return {};
    return tr("列表中的设置在重新选择端口后生效（可在 选项 中改为打开时生效）");
}

void WindowOptions::applyResizable(bool on) {
    QWidget *window = m_w.window;
    if (on) {
        window->setMinimumSize(kFixedSize);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        if (window->isMaximized() || window->isFullScreen())
            window->showNormal();
        window->setFixedSize(kFixedSize);
    }
    placeGrowingControls();
}

// Each place is worked out from the form's rectangle and not from the current one, so repeated
// resizes do not add up. A window of 802 by 511 gives dw = 100 and dh = 100: Text1 grows by both,
// Text2 moves down 100 and widens by 100. With resizable off both are 0 and the form's places
// return.
void WindowOptions::placeGrowingControls() {
    const QSize grown = m_values.resizable ? m_w.window->size() - kFixedSize : QSize(0, 0);
    const int dw = std::max(0, grown.width());
    const int dh = std::max(0, grown.height());
    m_w.Text1->setGeometry(m_text1Rect.adjusted(0, 0, dw, dh));
    m_w.Text2->setGeometry(m_text2Rect.translated(0, dh).adjusted(0, 0, dw, 0));
    m_w.Label10->setGeometry(m_label10Rect.translated(dw, dh));
    m_w.Frame3->setGeometry(m_frame3Rect.translated(0, dh));
}

bool WindowOptions::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_w.window) {
        if (event->type() == QEvent::Resize && m_values.resizable)
            placeGrowingControls();
        else if (event->type() == QEvent::Close)
            keepAll();
        return false;
    }
    if (watched == m_w.Text2 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Shift+Enter does nothing: the area is one line.
        if (!(key->modifiers() & Qt::ShiftModifier))
            m_w.Command2->click();
        return true;
    }
    return false;
}

void WindowOptions::keepPort() {
    if (!m_values.restoreLast)
        return;
    // A port number outside the key's range is not written, so the one kept earlier stays; the
    // settings are stored either way.
    if (m_state.intSelPort >= ConfigKeys::lastPort.min &&
        m_state.intSelPort <= ConfigKeys::lastPort.max)
        setConfigValue(ConfigKeys::lastPort, m_state.intSelPort);
    setConfigValue(ConfigKeys::lastSettings, m_comm.Settings());
}

// The geometry depends on resizable alone, everything after it on restoreLast.
void WindowOptions::keepAll() {
    if (m_values.resizable)
        setConfigValue(ConfigKeys::windowGeometry,
                       QString::fromLatin1(m_w.window->saveGeometry().toBase64()));
    if (!m_values.restoreLast)
        return;
    keepPort();
    setConfigValue(ConfigKeys::lastHexDisplay, m_w.Option1->isChecked());
    setConfigValue(ConfigKeys::lastHexSend, m_w.Option3->isChecked());
    setConfigValue(ConfigKeys::lastPeriod, m_w.Text3->text());
    const QString text = m_w.Text2->text();
    // Too long a text is replaced by an empty one, not cut: 4096 characters are kept, 4097 leave
    // nothing.
    setConfigValue(ConfigKeys::lastSendText, text.size() <= kMaxKeptSendText ? text : QString());
}

bool WindowOptions::restoreAtStart() {
    if (!m_values.restoreLast)
        return false;
    const auto port = qint16(configValue(ConfigKeys::lastPort));
    const QString settings = configValue(ConfigKeys::lastSettings);
    // With 9600,o,8,1 the letter becomes O, which is entry 1 of kParityLetters, so Combo3 shows
    // its item 1. A letter other than N, O or E is shown as it is, and a missing field reads as
    // empty.
    const QStringList fields = settings.split(u',');
    const QString letter = fields.value(1).trimmed().toUpper();
    QString parity = letter;
    for (int i = 0; i < 3; ++i)
        if (letter == QChar(kParityLetters[i]))
            parity = m_w.Combo3->itemText(i);

    showInList(m_w.Combo1, QStringLiteral("COM%1").arg(port));
    showInList(m_w.Combo2, fields.value(0).trimmed());
    showInList(m_w.Combo3, parity);
    showInList(m_w.Combo4, fields.value(2).trimmed());
    showInList(m_w.Combo5, fields.value(3).trimmed());
    (configValue(ConfigKeys::lastHexDisplay) ? m_w.Option1 : m_w.Option2)->setChecked(true);
    (configValue(ConfigKeys::lastHexSend) ? m_w.Option3 : m_w.Option4)->setChecked(true);
    m_w.Text3->setText(configValue(ConfigKeys::lastPeriod));
    m_w.Text2->setText(configValue(ConfigKeys::lastSendText));
    m_state.intSelPort = 0;
    // setChecked does not emit clicked, the signal frmmain listens to, so this clears the box
    // without running Check1_Click.
    m_w.Check1->setChecked(false);

    if (m_port.ProbePort(port)) {
        m_port.showOpen();
        m_state.strSettings = settings;
        m_state.strParity = letter;
        m_state.intOpenPort = port;
        m_port.SetupPort(port); // a failure there leaves the port closed and shown so
    } else {
        m_port.showClosed();
        m_state.intOpenPort = 0;
    }
    // Set whether or not the port opened, and true is returned in both cases, so Form_Load does
    // not go on to runStartUp.
    m_state.intSelPort = port;
    return true;
}
