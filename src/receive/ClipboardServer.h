#pragma once

// Serves a copy of the receive area to other programs from a thread of its
// own, a slice at a time. Qt's own clipboard builds the whole text in one
// buffer on the UI thread when a program asks for it: a gigabyte held froze
// the window for seconds and took gigabytes more. Here the characters are
// encoded as the asking program takes them (the X11 INCR protocol), so the
// window never waits and only a slice is held besides the store.
//
// Only where the window runs on an X server; elsewhere connect() gives none.

#include "ReceiveText.h"

#include <QByteArray>
#include <QClipboard>

#include <memory>
#include <optional>

class ClipboardServer {
public:
    struct Copy {
        ReceiveText text; // a snapshot: it may be read on the serving thread
        qsizetype start = 0;
        qsizetype end = 0;
        qsizetype size() const { return end - start; }
    };

    virtual ~ClipboardServer() = default;

    // A server on the X display named (empty: $DISPLAY); none when there is
    // no X server to reach.
    static std::unique_ptr<ClipboardServer> connect(const QByteArray &display = {});

    // Takes the clipboard (or the selection) with copy, at once; false when
    // the server has lost its X server.
    virtual bool offer(QClipboard::Mode mode, Copy copy) = 0;
    // What the server holds while it owns mode: another program's copy, or
    // this one's through Qt, ends that.
    virtual std::optional<Copy> held(QClipboard::Mode mode) const = 0;
};
