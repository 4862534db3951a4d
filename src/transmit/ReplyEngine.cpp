#include "transmit/ReplyEngine.h"

#include <QTimer>

ReplyEngine::ReplyEngine(Write write, QObject *parent)
    : QObject(parent)
    , m_write(std::move(write))
    , m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &ReplyEngine::sendDue);
    m_clock.start();
}

void ReplyEngine::setRules(const QList<ReplyRule> &rules, TextEncoding encoding) {
    QList<QByteArray> patterns;
    m_ruleOfPattern.clear();
    m_replyBytes.clear();
    m_delayMs.clear();
    m_unusable.clear();
    for (int i = 0; i < rules.size(); ++i) {
        const ReplyRule &rule = rules[i];
        const auto match = matchBytes(rule, encoding);
        const auto reply =
            contentBytes(rule.replyMode, rule.reply, rule.lineEnd, rule.checksum, encoding);
        m_replyBytes.append(reply.value_or(QByteArray()));
        m_delayMs.append(rule.delayMs);
        if (!match || match->isEmpty() || !reply) {
            m_unusable.append(i);
            continue;
        }
        if (!rule.enabled)
            continue;
        patterns.append(*match);
        m_ruleOfPattern.append(i);
    }
    m_matcher.setPatterns(patterns);
    m_pending.clear();
    m_timer->stop();
    m_droppedSaid = false;
}

void ReplyEngine::setEnabled(bool on) {
    m_enabled = on;
    if (!on)
        reset();
}

void ReplyEngine::reset() {
    m_matcher.reset();
    m_pending.clear();
    m_timer->stop();
}

void ReplyEngine::feed(QByteArrayView bytes) {
    if (!m_enabled || m_matcher.isEmpty())
        return;
    m_matcher.feed(bytes, [this](const PatternMatcher::Match &match) {
        const int rule = m_ruleOfPattern[match.pattern];
        if (!takeSlot())
            return;
        if (m_delayMs[rule] == 0) {
            writeReply(rule);
            return;
        }
        m_pending.emplace(m_clock.elapsed() + m_delayMs[rule], rule);
        const qint64 wait = m_pending.begin()->first - m_clock.elapsed();
        m_timer->start(int(std::max<qint64>(0, wait)));
    });
}

// Counted when accepted, so a burst of delayed replies is bounded too.
bool ReplyEngine::takeSlot() {
    const qint64 now = m_clock.elapsed();
    while (!m_recent.empty() && now - m_recent.front() >= 1000)
        m_recent.pop_front();
    if (m_recent.size() >= size_t(kMaxRepliesPerSecond)) {
        ++m_dropped;
        if (!m_droppedSaid) {
            m_droppedSaid = true;
            Q_EMIT droppingReplies();
        }
        return false;
    }
    m_recent.push_back(now);
    return true;
}

void ReplyEngine::writeReply(int rule) {
    if (m_write(m_replyBytes[rule])) {
        ++m_sent;
        Q_EMIT replied(rule);
    }
}

void ReplyEngine::sendDue() {
    const qint64 now = m_clock.elapsed();
    while (!m_pending.empty() && m_pending.begin()->first <= now) {
        const int rule = m_pending.begin()->second;
        m_pending.erase(m_pending.begin());
        writeReply(rule);
    }
    if (!m_pending.empty())
        m_timer->start(int(std::max<qint64>(0, m_pending.begin()->first - now)));
}
