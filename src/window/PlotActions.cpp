/*
 * Connects the plot window with the serial control, the configuration and the main window. open()
 * makes the window on first use and connects the received data; the event filter sees it close,
 * stores its place and cuts the data off again. The window itself lives on hidden, so the next
 * open() shows the same one. Settings are read when it is made and written back whenever it
 * reports a change.
 */
#include "window/PlotActions.h"

#include "capture/CaptureFile.h"
#include "comm/ConfigFile.h"
#include "comm/ConfigKeys.h"
#include "comm/SerialControl.h"
#include "plot/PlotWindow.h"
#include "receive/ReceiveArea.h"
#include "window/CaptureFileDialog.h"
#include "window/CaptureProblemText.h"
#include "window/FileDialogFolder.h"

#include <QAction>
#include <QCloseEvent>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {
bool isHexBytes(const QString &text) {
    return bytesFromHexText(text.toStdString()).has_value();
}

// The whole text must be a number: "0.5" passes, while "0", "-5", "1e10" and "5 s" do not.
bool isSpan(const QString &text) {
    bool ok = false;
    const double span = text.toDouble(&ok);
    return ok && span > 0 && span <= 1e9;
}

// Checks the encoding only; whether the bytes are a usable geometry is for restoreGeometry() to
// say. Empty text passes too, and create() takes it as no stored place.
bool isGeometry(const QString &text) {
    return QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors)
               .decodingStatus == QByteArray::Base64DecodingStatus::Ok;
}

// The optional is dereferenced without a test, which counts on configValue() returning only text
// that isHexBytes accepts.
std::string hexBytes(const TextKey &key) {
    return *bytesFromHexText(configValue(key, isHexBytes, "hex bytes").toStdString());
}

QString portName(qint16 port) {
    return u"COM%1"_s.arg(port);
}
} // namespace

PlotSettings plotSettingsFromConfig() {
    using namespace ConfigKeys;
    PlotSettings settings;
    // Any word other than "binary" gives the text format; the x axis below falls back to samples
    // in the same way.
    settings.format = configValue(plotFormat) == u"binary"_s ? PlotSettings::Format::Binary
                                                             : PlotSettings::Format::Text;
    settings.binary.header = hexBytes(plotBinaryHeader);
    settings.binary.type = *binaryTypeFromName(configValue(plotBinaryType).toStdString());
    settings.binary.channels = configValue(plotBinaryChannels);
    settings.binary.tail = hexBytes(plotBinaryTail);
    settings.xAxis = configValue(plotXAxis) == u"time"_s ? PlotSettings::XAxis::Time
                                                         : PlotSettings::XAxis::Sample;
    settings.span = configValue(plotSpan, isSpan, "a number above 0 and at most 1e9").toDouble();
    settings.maxSamples = configValue(plotMaxSamples);
    return settings;
}

// The counterpart of plotSettingsFromConfig(): the words written here must be the ones compared
// there, or a stored choice would be read back as the default branch.
void storePlotSettings(const PlotSettings &settings) {
    using namespace ConfigKeys;
    const bool binary = settings.format == PlotSettings::Format::Binary;
    setConfigValue(plotFormat, binary ? u"binary"_s : u"text"_s);
    setConfigValue(plotBinaryHeader,
                   QString::fromStdString(hexTextFromBytes(settings.binary.header)));
    // Data and length are passed together, so the name need not end in a null character.
    setConfigValue(plotBinaryType,
                   QString::fromLatin1(binaryTypeName(settings.binary.type).data(),
                                       qsizetype(binaryTypeName(settings.binary.type).size())));
    setConfigValue(plotBinaryChannels, settings.binary.channels);
    setConfigValue(plotBinaryTail, QString::fromStdString(hexTextFromBytes(settings.binary.tail)));
    setConfigValue(plotXAxis,
                   settings.xAxis == PlotSettings::XAxis::Time ? u"time"_s : u"sample"_s);
    // The shortest digits that read back as the same double: 0.1 is stored as 0.1, with no
    // rounding loss and no tail of digits.
    setConfigValue(plotSpan, QString::number(settings.span, 'g', QLocale::FloatingPointShortest));
    setConfigValue(plotMaxSamples, int(settings.maxSamples));
}

PlotActions::PlotActions(SerialControl &comm, ReceiveArea *Text1, QWidget *window)
    : QObject(window)
    , m_comm(comm)
    , m_window(window)
    , m_action(new QAction(tr("波形图(&W)…"), this)) {
    m_action->setObjectName(u"plotWindowAction"_s);
    connect(m_action, &QAction::triggered, this, &PlotActions::open);
    Text1->addContextActions({m_action});
    // Any event other than Opened clears the name. Before the first open there is no window to
    // tell; open() sets the name itself.
    connect(&m_comm, &SerialControl::portEvent, this, [this](const CommPortEvent &event) {
        if (m_plot)
            m_plot->setPortName(event.kind == CommPortEvent::Kind::Opened ? portName(event.port)
                                                                          : QString());
    });
}

PlotActions::~PlotActions() {
    // A window closed earlier stored its place in the event filter; this covers one still showing
    // at the end.
    if (m_plot && m_plot->isVisible())
        storeGeometry();
    // The window's dialog callbacks capture this, so it must not outlive this object. If it is
    // already gone, the QPointer is null and the delete does nothing.
    delete m_plot;
}

void PlotActions::create() {
    m_plot = new PlotWindow(plotSettingsFromConfig(), m_window);
    // With a parent, a widget would otherwise be embedded in the main window; the flag makes it a
    // window of its own.
    m_plot->setWindowFlag(Qt::Window);
    // Closing the main window ends the program, the plot open or not.
    m_plot->setAttribute(Qt::WA_QuitOnClose, false);
    m_plot->installEventFilter(this);
    // Shared so that the callback, and any copy of it, can change the folder for the next dialog.
    // It moves only when a dialog is accepted.
    auto folder = std::make_shared<QString>(fileDialogStartFolder());
    m_plot->setFileDialogs(
        {[this, folder](const QString &title, const QStringList &filters, const QString &suffix) {
             CaptureFileDialog dialog(m_plot, title);
             dialog.setObjectName(u"plotFileDialog"_s);
             dialog.setAcceptMode(QFileDialog::AcceptSave);
             dialog.setNameFilters(filters);
             dialog.setDefaultSuffix(suffix);
             dialog.setDirectory(*folder);
             if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                 return QString();
             *folder = dialog.directory().absolutePath();
             return dialog.chosenFile();
         },
         [](const QString &path) { return captureProblemText(checkCapturePath(path).problem); }});
    connect(m_plot, &PlotWindow::settingsChanged, this, &storePlotSettings);

    const QString geometry =
        configValue(ConfigKeys::plotGeometry, isGeometry, "what the plot window writes");
    // Without a stored place, or with one Qt rejects, the window is placed afresh.
    if (geometry.isEmpty() || !m_plot->restoreGeometry(QByteArray::fromBase64(geometry.toLatin1())))
        placeBesideWindow();
}

void PlotActions::placeBesideWindow() {
    // Right of the main window, else left of it, narrower when that is what
    // fits; over it only when neither side has room for a usable plot.
    constexpr int kNarrowest = 400;
    const QRect main = m_window->frameGeometry();
    const QScreen *screen = m_window->screen();
    // With no screen, room equals the main window, neither side has space, and the last branch is
    // taken.
    const QRect room = screen ? screen->availableGeometry() : main;
    QSize size = m_plot->size();
    // What the frame adds to the width: resize() sets the inner size, while the free room has to
    // hold the frame as well.
    const int extra = m_plot->frameGeometry().width() - m_plot->width();
    // With room from 0 to 1919, a main window from 600 to 999 and extra 16, this gives 1919 - 999
    // - 16 = 904. A plot 1000 wide is cut to 904 and starts at 1000, so its frame ends at 1919.
    const int rightRoom = room.right() - main.right() - extra;
    const int leftRoom = main.left() - room.left() - extra;
    // A plot already narrower than kNarrowest needs only its own width.
    const int wanted = std::min(size.width(), kNarrowest);
    int x = 0;
    if (rightRoom >= wanted) {
        size.setWidth(std::min(size.width(), rightRoom));
        x = main.right() + 1;
    } else if (leftRoom >= wanted) {
        size.setWidth(std::min(size.width(), leftRoom));
        // Counts the frame in: for a main window starting at 1300, width 1000 and extra 16, x is
        // 284 and the frame ends at 1299.
        x = main.left() - size.width() - extra;
    } else {
        // Against the right edge of the room, but never starting left of it.
        x = std::max(room.left(), room.right() + 1 - size.width() - extra);
    }
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires;
    // a plot taller than the room starts at its top.
    const int y =
        std::clamp(main.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
    m_plot->resize(size);
    m_plot->move(x, y);
}

void PlotActions::open() {
    if (!m_plot)
        create();
    // Opening a window that is already shown must not connect twice, or each block of data would
    // arrive twice.
    if (!m_taking)
        m_taking = connect(&m_comm, &SerialControl::received, m_plot, &PlotWindow::takeReceived);
    // The port may have opened before the window existed, when its event had nowhere to go.
    m_plot->setPortName(m_comm.PortOpen() ? portName(m_comm.CommPort()) : QString());
    m_plot->show();
    m_plot->raise();
    m_plot->activateWindow();
}

bool PlotActions::eventFilter(QObject *watched, QEvent *event) {
    // The type first: while the window is being destroyed, comparing with
    // the QPointer would cast a half-destroyed object.
    if (event->type() == QEvent::Close && watched == m_plot) {
        storeGeometry();
        stopTaking();
    }
    // The event is passed on, so the window still closes as usual.
    return QObject::eventFilter(watched, event);
}

void PlotActions::stopTaking() {
    disconnect(m_taking);
    // The empty handle makes the test in open() connect again next time.
    m_taking = {};
}

void PlotActions::storeGeometry() {
    // saveGeometry() gives raw bytes; Base64 makes them plain text for the file, and create()
    // decodes it.
    setConfigValue(ConfigKeys::plotGeometry,
                   QString::fromLatin1(m_plot->saveGeometry().toBase64()));
}
