#pragma once

// Automatic replies: the received bytes are matched against the enabled
// rules as they arrive, across read borders, and each match is answered once
// with the rule's reply after its delay. At most 1000 replies a second go
// out; the rest are counted and dropped, and the first drop is signalled so
// the window can say it once.

#include "transmit/CommandBook.h"
#include "transmit/PatternMatcher.h"

#include <QElapsedTimer>
#include <QObject>

#include <deque>
#include <functional>
#include <map>

class QTimer;

class ReplyEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRepliesPerSecond = 1000;

    // Puts a reply on the line; false when it could not (port closed).
    using Write = std::function<bool(const QByteArray &)>;

    ReplyEngine(Write write, QObject *parent);

    // Compiles the rules; a rule whose match or reply does not parse whole is
    // left out, and its index is listed by unusableRules().
    void setRules(const QList<ReplyRule> &rules, TextEncoding encoding);
    QList<int> unusableRules() const { return m_unusable; }
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }

    // The bytes just read from the device.
    void feed(QByteArrayView bytes);
    // The port opened or closed: a half-seen match and pending replies go.
    void reset();

    qint64 repliesSent() const { return m_sent; }
    qint64 repliesDropped() const { return m_dropped; }

Q_SIGNALS:
    // The first reply dropped for the rate bound since the rules were set.
    void droppingReplies();
    void replied(int rule);

private:
    bool takeSlot();
    void writeReply(int rule);
    void sendDue();

    Write m_write;
    PatternMatcher m_matcher;
    QList<int> m_ruleOfPattern; // matcher pattern -> rule index
    QList<QByteArray> m_replyBytes;
    QList<int> m_delayMs;
    QList<int> m_unusable;
    bool m_enabled = false;
    QElapsedTimer m_clock;
    std::deque<qint64> m_recent;          // when each of the last replies was accepted, ms
    std::multimap<qint64, int> m_pending; // due time (ms) -> rule
    QTimer *m_timer;
    qint64 m_sent = 0;
    qint64 m_dropped = 0;
    bool m_droppedSaid = false;
};
