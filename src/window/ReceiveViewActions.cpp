/*
 * Builds the checkable actions for encoding, timestamps and sent data, and keeps three things in
 * step for each: the check mark, what ReceiveFraming displays and the stored setting. The
 * constructor applies the start values first and connects the signals afterwards, so starting up
 * writes nothing to the configuration. Later a click runs through a lambda to the framing and then
 * to the configuration.
 */
#include "window/ReceiveViewActions.h"

#include "comm/ConfigKeys.h"
#include "receive/ReceiveArea.h"
#include "receive/ReceiveFindBar.h"
#include "receive/ReceiveFraming.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace {
// An encoding given on the command line wins over the stored one and is not saved. A stored name
// that is not recognised gives UTF-8.
TextEncoding startEncoding() {
    if (const auto given = commandLineTextEncoding())
        return *given;
    return textEncodingFromName(configValue(ConfigKeys::textEncoding)).value_or(TextEncoding::Utf8);
}
} // namespace

ReceiveViewActions::ReceiveViewActions(ReceiveFraming &framing, ReceiveFindBar *findBar,
                                       ReceiveArea *Text1)
    : QObject(Text1)
    , m_framing(framing)
    , m_encodingMenu(new QMenu(tr("文本编码(&E)"), Text1))
    , m_utf8(new QAction(u"UTF-8(&U)"_s, this))
    , m_gb18030(new QAction(u"GB18030(&G)"_s, this))
    , m_timestamps(new QAction(tr("显示时间戳(&S)"), this))
    , m_showSent(new QAction(tr("显示发送(&X)"), this)) {
    m_encodingMenu->menuAction()->setObjectName(u"textEncoding"_s);
    m_utf8->setObjectName(u"encodingUtf8"_s);
    m_gb18030->setObjectName(u"encodingGb18030"_s);
    m_timestamps->setObjectName(u"showTimestamps"_s);
    m_showSent->setObjectName(u"showSent"_s);
    // An action group is exclusive by default, so checking one encoding unchecks the other.
    auto *group = new QActionGroup(this);
    for (QAction *action : {m_utf8, m_gb18030}) {
        action->setCheckable(true);
        group->addAction(action);
        m_encodingMenu->addAction(action);
    }
    m_gb18030->setEnabled(textEncodingAvailable(TextEncoding::Gb18030));
    m_timestamps->setCheckable(true);
    m_showSent->setCheckable(true);

    useEncoding(startEncoding());
    m_timestamps->setChecked(configValue(ConfigKeys::viewTimestamps));
    // Passed on by hand because toggled is not connected yet, and would not fire anyway for a
    // value that stays false.
    m_framing.setTimestamps(m_timestamps->isChecked());
    m_showSent->setChecked(configValue(ConfigKeys::viewShowSent));
    m_framing.setShowSent(m_showSent->isChecked());

    // Listens to triggered, not toggled: useEncoding() checks the action from code, which emits
    // only toggled, so an encoding set that way is not saved.
    connect(m_utf8, &QAction::triggered, this, [this] {
        useEncoding(TextEncoding::Utf8);
        setConfigValue(ConfigKeys::textEncoding, textEncodingName(TextEncoding::Utf8));
    });
    connect(m_gb18030, &QAction::triggered, this, [this] {
        useEncoding(TextEncoding::Gb18030);
        setConfigValue(ConfigKeys::textEncoding, textEncodingName(TextEncoding::Gb18030));
    });
    connect(m_timestamps, &QAction::toggled, this, [this](bool on) {
        m_framing.setTimestamps(on);
        setConfigValue(ConfigKeys::viewTimestamps, on);
    });
    connect(m_showSent, &QAction::toggled, this, [this](bool on) {
        m_framing.setShowSent(on);
        setConfigValue(ConfigKeys::viewShowSent, on);
    });

    Text1->addContextActions(
        {m_encodingMenu->menuAction(), m_timestamps, m_showSent, findBar->findAction()});
}

// The fallback comes first, so the global encoding, the framing and the check mark all get the
// encoding really in use. Saving is left to the menu's lambdas.
void ReceiveViewActions::useEncoding(TextEncoding encoding) {
    if (!textEncodingAvailable(encoding))
        encoding = TextEncoding::Utf8;
    setCurrentTextEncoding(encoding);
    m_framing.setEncoding(encoding);
    (encoding == TextEncoding::Gb18030 ? m_gb18030 : m_utf8)->setChecked(true);
}
