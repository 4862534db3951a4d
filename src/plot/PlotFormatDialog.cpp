/*
 * Shows a PlotSettings in widgets and reads it back. The constructor fills the widgets,
 * updateEnabled() greys the frame fields while text lines are chosen, and settings() converts the
 * widgets' state to values. accept() runs settings() as a check and keeps the dialog open when the
 * hex text cannot be read. Combo box positions stand for enumerators, so the order in which items
 * are added matters.
 */
#include "plot/PlotFormatDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// In the order of BinaryType: the constructor selects an item by the enumerator's value, and
// settings() turns the item's index back into a type through this array.
constexpr BinaryType kTypes[] = {
    BinaryType::I8,    BinaryType::U8,    BinaryType::I16Le, BinaryType::U16Le, BinaryType::I32Le,
    BinaryType::U32Le, BinaryType::F32Le, BinaryType::F64Le, BinaryType::I16Be, BinaryType::U16Be,
    BinaryType::I32Be, BinaryType::U32Be, BinaryType::F32Be, BinaryType::F64Be,
};

QString hexText(const std::string &bytes) {
    return QString::fromStdString(hexTextFromBytes(bytes));
}
} // namespace

PlotFormatDialog::PlotFormatDialog(const PlotSettings &settings, QWidget *parent)
    : QDialog(parent)
    , m_format(new QComboBox(this))
    , m_header(new QLineEdit(this))
    , m_type(new QComboBox(this))
    , m_channels(new QSpinBox(this))
    , m_tail(new QLineEdit(this))
    , m_xAxis(new QComboBox(this))
    , m_span(new QDoubleSpinBox(this))
    , m_maxSamples(new QSpinBox(this))
    , m_error(new QLabel(this)) {
    setObjectName(u"plotFormatDialog"_s);
    setWindowTitle(tr("数据格式"));
    m_format->setObjectName(u"format"_s);
    // Item 0 is text lines, item 1 binary frames; updateEnabled() and settings() test these
    // positions.
    m_format->addItem(tr("文本行"));
    m_format->addItem(tr("二进制帧"));
    m_format->setCurrentIndex(settings.format == PlotSettings::Format::Text ? 0 : 1);
    m_header->setObjectName(u"binaryHeader"_s);
    m_header->setText(hexText(settings.binary.header));
    m_header->setPlaceholderText(tr("例如 AA 55，可空"));
    m_type->setObjectName(u"binaryType"_s);
    // The name is a string_view, so its length is passed along.
    for (const BinaryType type : kTypes)
        m_type->addItem(QString::fromLatin1(binaryTypeName(type).data(),
                                            qsizetype(binaryTypeName(type).size())));
    m_type->setCurrentIndex(int(settings.binary.type));
    m_channels->setObjectName(u"binaryChannels"_s);
    // The range comes before the value, since a spin box forces a value into the range it has at
    // that moment.
    m_channels->setRange(1, BinaryFrameFormat::kMaxChannels);
    m_channels->setValue(settings.binary.channels);
    m_tail->setObjectName(u"binaryTail"_s);
    m_tail->setText(hexText(settings.binary.tail));
    m_tail->setPlaceholderText(tr("例如 00 00 80 7F，可空"));
    m_xAxis->setObjectName(u"xAxis"_s);
    // Item 0 is the sample number, item 1 the time, as settings() expects.
    m_xAxis->addItem(tr("样本序号"));
    m_xAxis->addItem(tr("时间"));
    m_xAxis->setCurrentIndex(settings.xAxis == PlotSettings::XAxis::Sample ? 0 : 1);
    m_span->setObjectName(u"span"_s);
    // Set before the range: the box rounds its limits to its decimals, and with the default two
    // 0.001 would become 0.
    m_span->setDecimals(3);
    m_span->setRange(0.001, 1e9);
    m_span->setValue(settings.span);
    m_maxSamples->setObjectName(u"maxSamples"_s);
    m_maxSamples->setRange(1000, 100'000'000);
    // Limited while still 64 bits wide: 3'000'000'000 does not fit an int and becomes 100'000'000
    // here.
    m_maxSamples->setValue(int(std::clamp<std::int64_t>(settings.maxSamples, 1000, 100'000'000)));
    m_error->setStyleSheet(u"color: #c00000"_s);

    auto *form = new QFormLayout;
    form->addRow(tr("格式"), m_format);
    form->addRow(tr("帧头"), m_header);
    form->addRow(tr("类型"), m_type);
    form->addRow(tr("通道数"), m_channels);
    form->addRow(tr("帧尾"), m_tail);
    form->addRow(tr("横轴"), m_xAxis);
    form->addRow(tr("跨度（样本或秒）"), m_span);
    form->addRow(tr("最多保留样本"), m_maxSamples);
    // OK goes to this class's accept(), so the input is checked before the dialog closes.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PlotFormatDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PlotFormatDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // Empty, and so without text, until accept() finds bad input.
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    // Connected after the first index was set, so the starting state needs the direct call below.
    connect(m_format, &QComboBox::currentIndexChanged, this, &PlotFormatDialog::updateEnabled);
    updateEnabled();
}

// A disabled field keeps its content and settings() still reads it, so the frame's description
// survives a change to text lines.
void PlotFormatDialog::updateEnabled() {
    const bool binary = m_format->currentIndex() == 1;
    // The casts give the list one element type, which the loop needs.
    for (QWidget *w : {static_cast<QWidget *>(m_header), static_cast<QWidget *>(m_type),
                       static_cast<QWidget *>(m_channels), static_cast<QWidget *>(m_tail)})
        w->setEnabled(binary);
}

// Both hex fields are converted before the first write, so out is unchanged when the result is
// false.
bool PlotFormatDialog::settings(PlotSettings &out) const {
    const auto header = bytesFromHexText(m_header->text().toStdString());
    const auto tail = bytesFromHexText(m_tail->text().toStdString());
    if (!header || !tail)
        return false;
    out.format =
        m_format->currentIndex() == 0 ? PlotSettings::Format::Text : PlotSettings::Format::Binary;
    out.binary.header = *header;
    out.binary.tail = *tail;
    // A combo box without a selection reports -1, which becomes item 0.
    out.binary.type = kTypes[std::clamp(m_type->currentIndex(), 0, 13)];
    out.binary.channels = m_channels->value();
    out.xAxis =
        m_xAxis->currentIndex() == 0 ? PlotSettings::XAxis::Sample : PlotSettings::XAxis::Time;
    out.span = m_span->value();
    out.maxSamples = m_maxSamples->value();
    return true;
}

// The values read here are only a test and are thrown away; settings() delivers them again once
// the dialog has closed.
void PlotFormatDialog::accept() {
    PlotSettings checked;
    if (!settings(checked)) {
        m_error->setText(tr("帧头和帧尾须是十六进制字节，如 AA 55"));
        return;
    }
    QDialog::accept();
}
