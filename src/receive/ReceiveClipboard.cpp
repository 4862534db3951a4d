/*
 * Routes a copy by size, to ClipboardServer when it is large and to Qt's clipboard otherwise.
 * Reads ask ClipboardServer first and then Qt, so a copy is found wherever put left it.
 */
#include "ReceiveClipboard.h"

#include "ClipboardServer.h"
#include "ReceiveSelectionMimeData.h"

#include <QGuiApplication>
#include <QMimeData>

using namespace Qt::StringLiterals;

namespace {

// Made on first use, on the X display Qt uses; none off X.
ClipboardServer *server() {
    // The result is kept even when it is null, so the platform is looked at only once.
    static const std::unique_ptr<ClipboardServer> s = [] {
        if (QGuiApplication::platformName() != u"xcb"_s)
            return std::unique_ptr<ClipboardServer>();
        return ClipboardServer::connect(qgetenv("DISPLAY"));
    }();
    return s.get();
}

} // namespace

namespace ReceiveClipboard {

void put(QClipboard::Mode mode, const ReceiveText &text, qsizetype start, qsizetype end) {
    // If there is no server or it declines the offer, a large copy falls through to Qt's clipboard
    // too.
    if (end - start > kServedAbove) {
        if (ClipboardServer *s = server(); s && s->offer(mode, {text, start, end}))
            return;
    }
    QGuiApplication::clipboard()->setMimeData(new ReceiveSelectionMimeData(text, start, end), mode);
}

std::optional<qsizetype> heldLength(QClipboard::Mode mode) {
    if (ClipboardServer *s = server()) {
        if (const std::optional<ClipboardServer::Copy> copy = s->held(mode))
            return copy->size();
    }
    // Another program's copy comes as Qt's own kind of QMimeData.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(mode);
    // The cast gives null for other kinds of data and for none at all, so both end as nullopt.
    if (const auto *copy = qobject_cast<const ReceiveSelectionMimeData *>(data))
        return copy->size();
    return std::nullopt;
}

QString text(QClipboard::Mode mode) {
    if (ClipboardServer *s = server()) {
        if (const std::optional<ClipboardServer::Copy> copy = s->held(mode))
            return copy->text.mid(copy->start, copy->size());
    }
    return QGuiApplication::clipboard()->text(mode);
}

} // namespace ReceiveClipboard
