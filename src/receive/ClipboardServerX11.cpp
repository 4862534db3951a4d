/*
 * Owns the X selections CLIPBOARD and PRIMARY through a window that is never mapped, and answers
 * requests for their text on one serving thread. offer() only stores the copy in a slot and sends
 * the window a message; the serving thread answers that with a property change, whose event brings
 * the server time needed to claim the selection. Short texts then go out in one property, long
 * ones as a Transfer that moves on each time the requestor deletes the property. Slots, claim
 * times and the lost flag are shared under the mutex, while the transfers belong to the serving
 * thread.
 */
#include "ClipboardServer.h"

#include <QStringEncoder>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A requestor that stops taking slices (it died, or hangs) is dropped after this.
constexpr auto kStalledTransfer = std::chrono::seconds(30);

template <typename T> struct FreeDeleter {
    // xcb hands out replies from malloc, so they need free() and not delete.
    void operator()(T *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

xcb_atom_t internAtom(xcb_connection_t *c, const char *name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// One program's request being answered slice by slice.
struct Transfer {
    // Each transfer keeps its own snapshot, so a later offer() does not change the text in the
    // middle of a paste.
    ClipboardServer::Copy copy;
    qsizetype pos = 0;
    bool finished = false; // the closing empty slice went out
    // Kept across slices: when a surrogate pair is split between two, the encoder holds the first
    // half until the second arrives.
    QStringEncoder encoder{QStringEncoder::Utf8};
    xcb_atom_t type = XCB_ATOM_NONE;
    Clock::time_point lastProgress;
};

class X11ClipboardServer final : public ClipboardServer {
public:
    X11ClipboardServer(xcb_connection_t *c, xcb_screen_t *screen)
        : m_c(c) {
        m_clipboard = internAtom(c, "CLIPBOARD");
        m_utf8 = internAtom(c, "UTF8_STRING");
        m_textPlainUtf8 = internAtom(c, "text/plain;charset=utf-8");
        m_textPlain = internAtom(c, "text/plain");
        m_targets = internAtom(c, "TARGETS");
        m_timestamp = internAtom(c, "TIMESTAMP");
        m_incr = internAtom(c, "INCR");
        m_stamp = internAtom(c, "_KELVORA_CLIPBOARD_TIME");
        m_wake = internAtom(c, "_KELVORA_CLIPBOARD_WAKE");

        m_window = xcb_generate_id(c);
        // Without this mask the change of m_stamp would raise no event here, and no claim would
        // get its time.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK,
                          &events);
        // A property holds at most what one request carries, less its header.
        const uint32_t maxRequestBytes = xcb_get_maximum_request_length(c) * 4;
        // The length counts units of 4 bytes: 65535 units are 262140 bytes and give slices of
        // 262076. Larger limits are capped at 1 MiB.
        m_sliceBytes = qsizetype(std::clamp<uint32_t>(maxRequestBytes - 64, 4096, 1u << 20));
        xcb_flush(c);
        // Started last, since run() uses the atoms, the window and the slice size without a lock.
        m_thread = std::thread([this] { run(); });
    }

    ~X11ClipboardServer() override {
        // Set before wake(), so that the thread finds it when the message ends its poll(). The
        // join must come before the disconnect, because the thread uses the connection until it
        // returns.
        m_stopping = true;
        wake();
        m_thread.join();
        xcb_disconnect(m_c);
    }

    bool offer(QClipboard::Mode mode, Copy copy) override {
        {
            const std::lock_guard lock(m_mutex);
            if (m_lost)
                return false;
            // A second offer before the claim simply replaces the first. held() reports the new
            // copy from here on, although the X server learns of it later.
            Slot &slot = m_slots[mode == QClipboard::Selection ? 1 : 0];
            slot.copy = std::move(copy);
            slot.held = true;
            slot.claimPending = true;
        }
        wake();
        return true;
    }

    std::optional<Copy> held(QClipboard::Mode mode) const override {
        if (mode != QClipboard::Clipboard && mode != QClipboard::Selection)
            return std::nullopt;
        const std::lock_guard lock(m_mutex);
        const Slot &slot = m_slots[mode == QClipboard::Selection ? 1 : 0];
        if (!slot.held)
            return std::nullopt;
        return slot.copy;
    }

private:
    struct Slot {
        Copy copy;
        bool held = false;         // owned, or about to be
        bool claimPending = false; // waits for a server time to claim with
    };

    xcb_atom_t selectionAtom(int slot) const {
        return slot == 1 ? xcb_atom_t(XCB_ATOM_PRIMARY) : m_clipboard;
    }

    void wake() {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = m_window;
        ev.type = m_wake;
        // With an empty event mask the server delivers to the client that created the window,
        // which is this one. The arriving event makes the socket readable and ends poll() in
        // run().
        xcb_send_event(m_c, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char *>(&ev));
        xcb_flush(m_c);
    }

    void run() {
        const int fd = xcb_get_file_descriptor(m_c);
        while (!m_stopping) {
            xcb_generic_event_t *event = xcb_poll_for_event(m_c);
            if (!event) {
                // xcb returns no event both when the queue is empty and when the connection broke;
                // only this test tells them apart.
                if (xcb_connection_has_error(m_c))
                    break;
                dropStalled();
                pollfd p{fd, POLLIN, 0};
                // The timeout lets dropStalled() run about once a second even when no event comes.
                poll(&p, 1, 1000);
                continue;
            }
            handle(event);
            std::free(event);
            // Requests made by the handler wait in xcb's output buffer until this flush; without
            // it a requestor could wait while poll() sleeps.
            xcb_flush(m_c);
        }
        // Nothing is served any more.
        const std::lock_guard lock(m_mutex);
        // From here offer() returns false and held() gives nothing, so callers can turn to another
        // clipboard.
        m_lost = true;
        m_slots[0].held = m_slots[1].held = false;
    }

    void handle(xcb_generic_event_t *event) {
        // The top bit marks events made with SendEvent, as those from wake() are; masked off, they
        // match their plain type.
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            // An offer: a server time to claim with comes as a property change.
            bool pending = false;
            {
                const std::lock_guard lock(m_mutex);
                pending = m_slots[0].claimPending || m_slots[1].claimPending;
            }
            // Appending nothing leaves the property as it is but still raises a PropertyNotify,
            // which carries the server's time.
            if (pending)
                xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_window, m_stamp, XCB_ATOM_INTEGER,
                                    32, 0, nullptr);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *ev = reinterpret_cast<xcb_property_notify_event_t *>(event);
            // Changes of our own stamp bring a claim time. A deletion elsewhere is a requestor
            // saying that it has read the last piece and wants the next.
            if (ev->window == m_window && ev->atom == m_stamp)
                claim(ev->time);
            else if (ev->state == XCB_PROPERTY_DELETE)
                sendNext(ev->window, ev->atom);
            break;
        }
        case XCB_SELECTION_CLEAR: {
            const auto *ev = reinterpret_cast<xcb_selection_clear_event_t *>(event);
            const std::lock_guard lock(m_mutex);
            for (int i = 0; i < 2; ++i) {
                // A clear can belong to an earlier ownership. With a claim at time 5000, one
                // stamped 4000 is ignored, as is one that comes while a new claim is pending;
                // otherwise it would throw away the newer copy.
                if (ev->selection == selectionAtom(i) && !m_slots[i].claimPending &&
                    ev->time >= m_claimedAt[i]) {
                    m_slots[i].held = false;
                    m_slots[i].copy = {};
                }
            }
            break;
        }
        case XCB_SELECTION_REQUEST:
            answer(reinterpret_cast<xcb_selection_request_event_t *>(event));
            break;
        default:
            break;
        }
    }

    void claim(xcb_timestamp_t time) {
        for (int i = 0; i < 2; ++i) {
            {
                // The lock covers only the slot's fields and is released before the round trip
                // below, so offer() and held() do not wait for the X server.
                const std::lock_guard lock(m_mutex);
                if (!m_slots[i].claimPending)
                    continue;
                m_slots[i].claimPending = false;
                m_claimedAt[i] = time;
            }
            xcb_set_selection_owner(m_c, m_window, selectionAtom(i), time);
            // The server silently ignores a claim whose time is older than the last change of
            // owner, so asking for the owner is the way to learn whether it worked.
            const Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
                m_c, xcb_get_selection_owner(m_c, selectionAtom(i)), nullptr));
            if (!owner || owner->owner != m_window) {
                const std::lock_guard lock(m_mutex);
                m_slots[i].held = false;
                m_slots[i].copy = {};
            }
        }
    }

    // Ends the handshake for one request. XCB_ATOM_NONE as property means refused; otherwise the
    // data must be in the property already, as the requestor may read it at once.
    void notify(const xcb_selection_request_event_t *request, xcb_atom_t property) {
        // Sent events are 32 bytes, more than the struct.
        char buffer[32] = {};
        xcb_selection_notify_event_t ev{};
        ev.response_type = XCB_SELECTION_NOTIFY;
        ev.time = request->time;
        ev.requestor = request->requestor;
        ev.selection = request->selection;
        ev.target = request->target;
        ev.property = property;
        std::memcpy(buffer, &ev, sizeof ev);
        xcb_send_event(m_c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
    }

    void answer(const xcb_selection_request_event_t *request) {
        std::optional<Copy> copy;
        for (int i = 0; i < 2; ++i) {
            if (request->selection == selectionAtom(i))
                copy = held(i == 1 ? QClipboard::Selection : QClipboard::Clipboard);
        }
        // Old clients name no property: the target is the property then.
        const xcb_atom_t property =
            request->property == XCB_ATOM_NONE ? request->target : request->property;
        if (!copy || request->owner != m_window) {
            notify(request, XCB_ATOM_NONE);
            return;
        }
        if (request->target == m_targets) {
            // The list matches the targets answered below; a new format needs an entry here and a
            // branch there.
            const xcb_atom_t targets[] = {m_targets, m_timestamp, m_utf8, m_textPlainUtf8,
                                          m_textPlain};
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                XCB_ATOM_ATOM, 32, uint32_t(std::size(targets)), targets);
            notify(request, property);
            return;
        }
        if (request->target == m_timestamp) {
            const std::lock_guard lock(m_mutex);
            const uint32_t time = m_claimedAt[request->selection == XCB_ATOM_PRIMARY ? 1 : 0];
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                XCB_ATOM_INTEGER, 32, 1, &time);
            notify(request, property);
            return;
        }
        if (request->target != m_utf8 && request->target != m_textPlainUtf8 &&
            request->target != m_textPlain) {
            notify(request, XCB_ATOM_NONE);
            return;
        }
        Transfer t;
        t.copy = std::move(*copy);
        t.pos = t.copy.start;
        t.type = request->target;
        t.lastProgress = Clock::now();
        // Three bytes a character at most: a copy that fits goes at once.
        if (t.copy.size() * 3 <= m_sliceBytes) {
            // With slices of 262076 bytes this covers up to 87358 UTF-16 units, which need at most
            // 262074 bytes.
            const QByteArray bytes = encodeSlice(t);
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request->requestor, property, t.type, 8,
                                uint32_t(bytes.size()), bytes.constData());
            notify(request, property);
            return;
        }
        // INCR: the size given is a lower bound (a character is a byte at least).
        const uint32_t lowerBound = uint32_t(std::min<qsizetype>(t.copy.size(), UINT32_MAX));
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Must come before the property is written, or the deletion that asks for the first slice
        // could go unseen.
        xcb_change_window_attributes(m_c, request->requestor, XCB_CW_EVENT_MASK, &events);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request->requestor, property, m_incr, 32, 1,
                            &lowerBound);
        notify(request, property);
        // A new request for the same window and property replaces an unfinished transfer, which
        // could not share the property with it.
        m_transfers.insert_or_assign({request->requestor, property}, std::move(t));
    }

    // The next slice of t, at most m_sliceBytes of UTF-8.
    QByteArray encodeSlice(Transfer &t) {
        QByteArray out;
        std::vector<char16_t> units;
        for (;;) {
            // A UTF-16 unit takes at most 3 bytes, so a third of the free space is surely enough.
            // ASCII uses only one, so the loop goes on: of 262076 bytes the first pass fills
            // 87358, and the next has room for 58239 units. It ends once a pass had room for fewer
            // than 1024.
            const qsizetype room = (m_sliceBytes - out.size()) / 3;
            const qsizetype n = std::min(room, t.copy.end - t.pos);
            if (n <= 0)
                break;
            units.resize(size_t(n));
            t.copy.text.copy(t.pos, n, units.data());
            out += t.encoder.encode(QStringView(units.data(), n));
            t.pos += n;
            if (room < 1024)
                break;
        }
        return out;
    }

    void sendNext(xcb_window_t requestor, xcb_atom_t property) {
        const auto it = m_transfers.find({requestor, property});
        // Other property deletions on a watched window arrive here too and find no entry.
        if (it == m_transfers.end())
            return;
        Transfer &t = it->second;
        if (t.finished) {
            m_transfers.erase(it);
            return;
        }
        const QByteArray bytes = encodeSlice(t);
        // The empty slice tells the end.
        if (bytes.isEmpty())
            t.finished = true;
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, requestor, property, t.type, 8,
                            uint32_t(bytes.size()), bytes.constData());
        t.lastProgress = Clock::now();
        if (t.finished) {
            const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(m_c, requestor, XCB_CW_EVENT_MASK, &none);
            m_transfers.erase(it);
        }
    }

    void dropStalled() {
        const auto now = Clock::now();
        // A requestor that died deletes nothing more, and its entry would hold on to the snapshot.
        std::erase_if(m_transfers, [now](const auto &e) {
            return now - e.second.lastProgress > kStalledTransfer;
        });
    }

    xcb_connection_t *m_c;
    xcb_window_t m_window = 0;
    qsizetype m_sliceBytes = 4096;
    xcb_atom_t m_clipboard = 0, m_utf8 = 0, m_textPlainUtf8 = 0, m_textPlain = 0, m_targets = 0,
               m_timestamp = 0, m_incr = 0, m_stamp = 0, m_wake = 0;

    mutable std::mutex m_mutex;
    Slot m_slots[2];                         // the clipboard, the selection
    // Uses the same index as m_slots.
    xcb_timestamp_t m_claimedAt[2] = {0, 0}; // under m_mutex
    bool m_lost = false;                     // under m_mutex: the X server is gone

    // Keyed by property as well as window, since one window can ask for several conversions at
    // once.
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> m_transfers; // serving thread only
    // Atomic, because the destructor sets it while run() reads it without the mutex.
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<ClipboardServer> ClipboardServer::connect(const QByteArray &display) {
    int screenNumber = 0;
    xcb_connection_t *c =
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    // xcb_connect() reports failure through a connection in error state, which still has to be
    // disconnected.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The number comes from the display name: \":0.1\" gives 1, hence one step to the second
    // screen.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return nullptr;
    }
    // The connection passes to the server object, whose destructor closes it.
    return std::make_unique<X11ClipboardServer>(c, it.data);
}
