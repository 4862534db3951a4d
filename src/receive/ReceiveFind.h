#pragma once

// Find in the receive area: the search runs on a snapshot of the store, on a
// worker thread, slice by slice, so the window goes on repainting and
// receiving while it looks through a gigabyte.

#include "core/DisplayMode.h"
#include "receive/ReceiveText.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QThread;

struct FindQuery {
    QString needle;
    Qt::CaseSensitivity caseSensitivity = Qt::CaseInsensitive;
    // Hex display: a match is whole pairs, no hex digit just before or after.
    bool wholePairs = false;
};

// What was typed, as it is looked for: in the hex display whole pairs of hex
// digits, spaced or not ("0d0a", "0D  0A"), become pairs as the display shows
// them ("0D 0A"); anything else is looked for as typed.
FindQuery makeFindQuery(const QString &typed, DisplayMode mode, Qt::CaseSensitivity cs);

// The search itself: the first (forward) or last (backward) match of query
// that starts in [from, to) and lies inside text; -1 when there is none or
// when cancel is set. It looks through the stored pieces (hex pieces as
// bytes, text pieces as UTF-8), producing characters only across their
// borders and for needles the stored form cannot answer, and looks at cancel
// between pieces. Safe on any thread for a snapshot nobody changes. A search
// of a large store goes in slices of kFindSlice characters, on threads.
inline constexpr qsizetype kFindSlice = 1 << 20;
qsizetype findInRange(const ReceiveText &text, qsizetype from, qsizetype to, const FindQuery &query,
                      bool backward, const std::atomic_bool &cancel);

class ReceiveFind : public QObject {
    Q_OBJECT
public:
    explicit ReceiveFind(QObject *parent = nullptr);
    ~ReceiveFind() override;

    // Next: the first match starting at or behind from, else (wrapped) the
    // first one before it. Previous: the last match starting before from,
    // else (wrapped) the last one at or behind it. A search started while
    // one runs replaces it.
    // The snapshot is moved to the worker, not copied again.
    void start(ReceiveText snapshot, qsizetype from, const FindQuery &query, bool backward);
    void cancel();
    bool isBusy() const { return m_running != nullptr; }

Q_SIGNALS:
    void found(qsizetype pos, qsizetype length, bool wrapped);
    void notFound();

private:
    struct Run;
    std::shared_ptr<Run> m_running;
    std::vector<QThread *> m_threads; // waited for when this goes
};
