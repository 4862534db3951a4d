#include "window/HexLayoutActions.h"

#include "comm/ConfigKeys.h"
#include "receive/ReceiveArea.h"
#include "receive/ReceiveDisplay.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace {
constexpr int kWidths[] = {8, 16, 32};

QString charactersOf(const QByteArray &bytes) {
    QString out(bytes.size(), u'.');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = uchar(bytes[i]);
        if (b >= 0x20 && b < 0x7F)
            out[i] = QLatin1Char(char(b));
    }
    return out;
}
} // namespace

HexLayoutActions::HexLayoutActions(ReceiveDisplay &display, const QRadioButton *hexButton,
                                   ReceiveArea *Text1)
    : QObject(Text1)
    , m_display(display)
    , m_Text1(Text1)
    , m_menu(new QMenu(tr("十六进制样式(&L)"), Text1))
    , m_pairs(new QAction(tr("连续(&C)"), this))
    , m_dump(new QAction(tr("带偏移和字符(&D)"), this))
    , m_copyHex(new QAction(tr("复制十六进制(&B)"), this))
    , m_copyChars(new QAction(tr("复制字符(&Y)"), this)) {
    m_menu->menuAction()->setObjectName(u"hexLayout"_s);
    m_pairs->setObjectName(u"hexLayoutPairs"_s);
    m_dump->setObjectName(u"hexLayoutDump"_s);
    m_copyHex->setObjectName(u"copyHex"_s);
    m_copyChars->setObjectName(u"copyCharacters"_s);
    auto *layouts = new QActionGroup(this);
    for (QAction *action : {m_pairs, m_dump}) {
        action->setCheckable(true);
        layouts->addAction(action);
        m_menu->addAction(action);
    }
    m_menu->addSeparator();
    auto *widths = new QActionGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_widths[i] = new QAction(tr("每行 %1 字节").arg(kWidths[i]), this);
        m_widths[i]->setObjectName(u"dumpWidth%1"_s.arg(kWidths[i]));
        m_widths[i]->setCheckable(true);
        widths->addAction(m_widths[i]);
        m_menu->addAction(m_widths[i]);
    }

    const bool dump = configValue(ConfigKeys::viewHexLayout) == "dump"_L1;
    const int width = configValue(ConfigKeys::viewDumpWidth).toInt();
    (dump ? m_dump : m_pairs)->setChecked(true);
    for (int i = 0; i < 3; ++i)
        m_widths[i]->setChecked(kWidths[i] == width);
    apply();

    connect(layouts, &QActionGroup::triggered, this, [this](QAction *chosen) {
        apply();
        setConfigValue(ConfigKeys::viewHexLayout, chosen == m_dump ? u"dump"_s : u"pairs"_s);
    });
    connect(widths, &QActionGroup::triggered, this, [this](QAction *chosen) {
        apply();
        setConfigValue(ConfigKeys::viewDumpWidth, QString::number(m_display.dumpWidth()));
        Q_UNUSED(chosen);
    });
    connect(hexButton, &QRadioButton::toggled, this, [this] { apply(); });
    connect(m_copyHex, &QAction::triggered, this, [this] {
        const QByteArray bytes = m_Text1->selectedBytes();
        if (!bytes.isEmpty())
            QGuiApplication::clipboard()->setText(QString::fromLatin1(bytes.toHex(' ').toUpper()));
    });
    connect(m_copyChars, &QAction::triggered, this, [this] {
        const QByteArray bytes = m_Text1->selectedBytes();
        if (!bytes.isEmpty())
            QGuiApplication::clipboard()->setText(charactersOf(bytes));
    });

    Text1->addContextActions({m_menu->menuAction(), m_copyHex, m_copyChars});
}

QAction *HexLayoutActions::widthAction(int bytes) const {
    for (int i = 0; i < 3; ++i) {
        if (kWidths[i] == bytes)
            return m_widths[i];
    }
    return nullptr;
}

void HexLayoutActions::apply() {
    int width = 16;
    for (int i = 0; i < 3; ++i) {
        if (m_widths[i]->isChecked())
            width = kWidths[i];
    }
    m_display.setHexLayout(m_dump->isChecked() ? HexLayout::Dump : HexLayout::Pairs, width);
    const int shown = m_display.shownDumpWidth();
    m_Text1->setDumpWidth(shown);
    m_copyHex->setEnabled(shown != 0);
    m_copyChars->setEnabled(shown != 0);
}
