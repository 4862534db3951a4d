/*
 * Carries the highlight rules between the configuration, the highlighter and the rules window. The
 * stored text is parsed once at construction; later edits come back through rulesEdited, go into
 * force through useRules() and are then written out.
 */
#include "window/HighlightActions.h"

#include "comm/CommMessages.h"
#include "comm/ConfigFile.h"
#include "comm/ConfigKeys.h"
#include "receive/ReceiveArea.h"
#include "window/HighlightWindow.h"

#include <QAction>

using namespace Qt::StringLiterals;

HighlightActions::HighlightActions(ReceiveArea *Text1, QWidget *window)
    : QObject(Text1)
    , m_Text1(Text1)
    , m_window(window)
    , m_open(new QAction(tr("高亮规则(&H)…"), this)) {
    m_open->setObjectName(u"highlightRules"_s);
    QString error;
    const QList<HighlightRule> rules =
        HighlightRules::fromJson(configValue(ConfigKeys::highlightRules), &error);
    if (!error.isEmpty())
        writeStderrLine(
            u"%1: [highlight] rules: %2; no rules are used"_s.arg(configFilePath(), error));
    useRules(rules);
    m_Text1->setHighlighter(&m_highlighter);

    connect(m_open, &QAction::triggered, this, [this] {
        // Made at the first trigger and kept, so a later trigger raises the same window with its
        // table as it was.
        if (!m_rulesWindow) {
            m_rulesWindow = new HighlightWindow(m_window);
            m_rulesWindow->setRules(m_rules);
            connect(m_rulesWindow, &HighlightWindow::rulesEdited, this, [this] {
                useRules(m_rulesWindow->rules());
                // Stores m_rules, which useRules() has just cut to kMaxRules, so the file matches
                // what is in force.
                setConfigValue(ConfigKeys::highlightRules, HighlightRules::toJson(m_rules));
            });
        }
        m_rulesWindow->show();
        m_rulesWindow->raise();
        m_rulesWindow->activateWindow();
    });
    Text1->addContextActions({m_open});
}

void HighlightActions::useRules(const QList<HighlightRule> &rules) {
    m_rules = rules.mid(0, HighlightRules::kMaxRules);
    m_highlighter.setRules(m_rules);
    // Asks for a repaint, so that text already on show takes the new rules.
    m_Text1->update();
}
