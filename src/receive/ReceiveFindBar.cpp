/*
 * Drives searches in the receive area from a small strip laid over it. Buttons, keys and shortcuts
 * end in find(), which hands a snapshot and a query to ReceiveFind; the answer comes back later in
 * onFound() or onNotFound(). Because the area may change meanwhile, onFound() checks the match
 * against the live text and searches again if it is gone. The direction and the retry count are
 * kept between these calls.
 */
#include "receive/ReceiveFindBar.h"

#include "receive/ReceiveArea.h"
#include "receive/ReceiveDisplay.h"
#include "receive/ReceiveFind.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype kPrefillMax = 256; // a longer selection is not what one looks for
}

QString ReceiveFindBar::wrappedForwardText() {
    return tr("已到末尾，从开头继续查找");
}

QString ReceiveFindBar::wrappedBackwardText() {
    return tr("已到开头，从末尾继续查找");
}

QString ReceiveFindBar::notFoundText() {
    return tr("未找到");
}

ReceiveFindBar::ReceiveFindBar(ReceiveArea *area, const ReceiveDisplay &display)
    : QFrame(area)
    , m_area(area)
    , m_display(display)
    , m_find(new ReceiveFind(this))
    , m_findAction(new QAction(tr("查找(&F)…"), this))
    , m_field(new QLineEdit(this))
    , m_case(new QCheckBox(tr("区分大小写"), this))
    , m_status(new QLabel(this)) {
    setObjectName(u"findBar"_s);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setCursor(Qt::ArrowCursor);
    m_field->setObjectName(u"findText"_s);
    m_case->setObjectName(u"findCase"_s);
    m_status->setObjectName(u"findStatus"_s);
    auto *previous = new QToolButton(this);
    previous->setText(tr("上一个"));
    previous->setToolTip(tr("查找上一个 (Shift+F3)"));
    auto *next = new QToolButton(this);
    next->setText(tr("下一个"));
    next->setToolTip(tr("查找下一个 (F3)"));
    auto *close = new QToolButton(this);
    close->setText(u"×"_s);
    close->setToolTip(tr("关闭 (Esc)"));
    // Clicking a button or the box leaves the focus in the field, so typing and Enter go on
    // working.
    for (QWidget *w : std::initializer_list<QWidget *>{previous, next, close, m_case})
        w->setFocusPolicy(Qt::NoFocus);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 2, 3, 2);
    layout->setSpacing(4);
    layout->addWidget(m_field, 3);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(m_case);
    layout->addWidget(m_status, 4);
    layout->addWidget(close);

    m_findAction->setObjectName(u"find"_s);
    m_findAction->setShortcut(QKeySequence::Find);
    connect(m_findAction, &QAction::triggered, this, &ReceiveFindBar::openBar);
    // F3 in Text1 and in the bar alike, without entries of their own.
    auto *f3 = new QShortcut(QKeySequence(Qt::Key_F3), area, nullptr, nullptr,
                             Qt::WidgetWithChildrenShortcut);
    // Opening comes first: with the bar hidden, the selection becomes the text that findNext()
    // then looks for.
    connect(f3, &QShortcut::activated, this, [this] {
        openBar();
        findNext();
    });
    auto *shiftF3 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), area, nullptr, nullptr,
                                  Qt::WidgetWithChildrenShortcut);
    connect(shiftF3, &QShortcut::activated, this, [this] {
        openBar();
        findPrevious();
    });
    connect(previous, &QToolButton::clicked, this, &ReceiveFindBar::findPrevious);
    connect(next, &QToolButton::clicked, this, &ReceiveFindBar::findNext);
    connect(close, &QToolButton::clicked, this, &ReceiveFindBar::closeBar);
    // textEdited fires for typing only, so the setText() in openBar() leaves the last status
    // standing.
    connect(m_field, &QLineEdit::textEdited, m_status, &QLabel::clear);
    connect(m_find, &ReceiveFind::found, this, &ReceiveFindBar::onFound);
    connect(m_find, &ReceiveFind::notFound, this, &ReceiveFindBar::onNotFound);

    area->installEventFilter(this);
    hide();
}

bool ReceiveFindBar::isSearching() const {
    return m_find->isBusy();
}

// The bar belongs to no layout of the area, so its place is computed by hand: in an area 300 high,
// a bar 28 high starts at 272, or at 0 when m_atTop is set.
void ReceiveFindBar::placeBar() {
    const int height = sizeHint().height();
    setGeometry(0, m_atTop ? 0 : m_area->height() - height, m_area->width(), height);
}

bool ReceiveFindBar::eventFilter(QObject *watched, QEvent *event) {
    // Resizes are followed only while the bar is visible, and the event still goes on to the area.
    if (watched == m_area && event->type() == QEvent::Resize && isVisible())
        placeBar();
    return QFrame::eventFilter(watched, event);
}

void ReceiveFindBar::openBar() {
    if (!isVisible()) {
        // The stored characters, not the dump's rows: the pairs are a needle.
        const qsizetype length = m_area->selectionEnd() - m_area->selectionStart();
        const QString selected =
            length <= kPrefillMax ? m_area->text(m_area->selectionStart(), length) : QString();
        // The field holds a single line, so a selection with a line break is passed over. Then, as
        // with an empty or overlong one, the previous text stays.
        if (!selected.isEmpty() && !selected.contains(u'\n') && !selected.contains(u'\r'))
            m_field->setText(selected);
        // Placed before it is shown, since the area may have been resized while the bar was
        // hidden.
        placeBar();
        show();
        raise();
    }
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void ReceiveFindBar::closeBar() {
    // Without this a late answer would still move the selection after the bar has closed.
    m_find->cancel();
    hide();
    m_area->setFocus(Qt::OtherFocusReason);
}

// Receives the keys the field does not use up itself. Key_Enter is the one on the keypad.
void ReceiveFindBar::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        closeBar();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        find(event->modifiers() & Qt::ShiftModifier);
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

// Read afresh from the field and the display at each call. In hex mode "0d0a" becomes "0D 0A";
// with the dump shown, "Hi" becomes "48 69", the pairs of its bytes.
FindQuery ReceiveFindBar::query() const {
    return makeFindQuery(m_field->text(), m_display.mode(),
                         m_case->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive,
                         m_display.shownDumpWidth() != 0 ? HexLayout::Dump : HexLayout::Pairs);
}

void ReceiveFindBar::find(bool backward) {
    if (m_field->text().isEmpty()) {
        m_status->clear();
        return;
    }
    m_backward = backward;
    // Only a search the user asks for resets the count; the repeats in onFound() must not, or they
    // could go on without end.
    m_retries = 0;
    m_status->setText(tr("正在查找…"));
    // Behind a selected match going forward, before it going back.
    const qsizetype from = backward ? m_area->selectionStart() : m_area->selectionEnd();
    m_find->start(m_area->snapshot(), from, query(), backward);
}

void ReceiveFindBar::onFound(qsizetype pos, qsizetype length, bool wrapped) {
    // The area went on changing while the snapshot was searched: the match
    // must still be there.
    const FindQuery q = query();
    // The query is the current one, not the one searched for, so text edited in the meantime
    // usually fails here too and leads to a search for the new text.
    if (m_area->text(pos, length).compare(q.needle, q.caseSensitivity) != 0) {
        // Three repeats are made; the fourth match that fails the check is reported as not found.
        if (++m_retries > 3) {
            onNotFound();
            return;
        }
        const qsizetype from = m_backward ? m_area->selectionStart() : m_area->selectionEnd();
        m_find->start(m_area->snapshot(), from, q, m_backward);
        return;
    }
    m_area->setSelection(pos, pos + length);
    // Scrolling must precede characterRect(), since the overlap with the bar depends on where the
    // match ends up on screen.
    m_area->ensureVisible(pos);
    // The bar must not hide the match: it moves to the other edge.
    const QRect match = m_area->characterRect(pos);
    if (!match.isEmpty() && match.intersects(geometry())) {
        m_atTop = !m_atTop;
        placeBar();
    }
    // An unwrapped match clears the line, which still says that the search is running.
    m_status->setText(!wrapped     ? QString()
                      : m_backward ? wrappedBackwardText()
                                   : wrappedForwardText());
}

void ReceiveFindBar::onNotFound() {
    m_status->setText(notFoundText());
}
