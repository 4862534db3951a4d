#pragma once

// The receive area (Text1): an editable plain-text box built for text that
// only grows at its end, megabytes of it, much of it one endless line.
//
// Data arriving (append, removeFront, removeBack, clear) never moves the
// caret or the selection, nor the view unless following new data is on; it
// costs what it adds or removes, and a repaint only when it lands in view.
// Edits made the way the user makes them (replace, typing, paste) move the
// caret behind the new text and bring it into view. The wheel and the keys
// scroll; a vertical scroll bar is there only when asked for.
//
// One class over files of one job each: the text in ReceiveArea.cpp, caret
// moves in ReceiveAreaCaret.cpp (the state is TextCursor), the view in
// ReceiveAreaView.cpp (following new data is FollowPolicy), copy and paste
// in ReceiveAreaClipboard.cpp, what it tells in ReceiveAreaNotify.cpp, input
// events in ReceiveAreaInput.cpp (the keys are the table of ReceiveAreaKeys),
// painting in ReceiveAreaPaint.cpp, the scroll bar in ReceiveAreaScrollBar.cpp. Boundaries are
// TextBoundaries'.

#include "AccessibleTextWindow.h"
#include "FollowPolicy.h"
#include "ReceiveAreaKeys.h"
#include "ReceiveHighlighter.h"
#include "ReceiveLayout.h"
#include "ReceiveText.h"
#include "TextCursor.h"

#include <QBasicTimer>
#include <QByteArrayView>
#include <QClipboard>
#include <QColor>
#include <QElapsedTimer>
#include <QFrame>
#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QScrollBar;

class ReceiveArea : public QFrame {
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(QString plainText READ text WRITE setText NOTIFY textChanged USER true)
public:
    explicit ReceiveArea(QWidget *parent = nullptr);
    ~ReceiveArea() override;

    // The text.
    qsizetype size() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    QString text() const { return m_text.toString(); }
    QString text(qsizetype pos, qsizetype count) const { return m_text.mid(pos, count); }
    QString toPlainText() const { return text(); }
    // A copy of the text that later changes of the area leave as it is. It
    // shares the store's pieces, so it costs little, and it may be read on
    // another thread while the area goes on changing.
    ReceiveText snapshot() const { return m_text; }
    // Replaces everything; caret and view go to the start.
    void setText(const QString &text);
    // Empties the area; caret and view go to the start.
    void clear();

    // Arriving data: caret, selection and view stay where they are.
    void append(QStringView text);
    void appendLatin1(QByteArrayView latin1);
    // Received bytes as the hex display shows them: per byte, the text loses
    // its spaces at both ends and gains " " and the byte's two uppercase
    // digits. The store keeps the bytes themselves, not the characters.
    void appendHex(QByteArrayView bytes);
    // Bytes as " XX" pairs, kept as bytes, with no trimming rule: for lines
    // the program lays out itself (stamped frames). The first blank is left
    // out when withLeadingBlank is false.
    void appendHexPairs(QByteArrayView bytes, bool withLeadingBlank) {
        if (!bytes.isEmpty())
            appendHexBytes(bytes, withLeadingBlank);
    }
    // Stamped frames in the hex display, kept as their bytes: a line of its
    // own (ReceiveText::appendFrameLine), and more bytes of it.
    void appendFrameLine(const ReceiveText::FrameLine &line, QByteArrayView bytes);
    void extendFrameLine(QByteArrayView bytes);
    qsizetype leadingSpaces() const { return m_text.leadingSpaces(); }
    qsizetype trailingSpaces() const { return m_text.trailingSpaces(); }
    void removeFront(qsizetype count);
    void removeBack(qsizetype count);

    // An edit as the user makes it: [start, end) becomes text, the caret goes
    // behind it and into view.
    void replace(qsizetype start, qsizetype end, QStringView text);

    // Caret and selection; the selection runs between anchor and caret.
    qsizetype cursorPosition() const { return m_cursor.position(); }
    qsizetype anchorPosition() const { return m_cursor.anchor(); }
    void setCursorPosition(qsizetype pos);
    void setSelection(qsizetype anchor, qsizetype caret);
    bool hasSelection() const { return m_cursor.hasSelection(); }
    qsizetype selectionStart() const { return m_cursor.selectionStart(); }
    qsizetype selectionEnd() const { return m_cursor.selectionEnd(); }
    QString selectedText() const;
    void selectAll();
    void copy() const;
    void cut();
    void paste();
    // Pastes take at most maxChars characters; a longer one is refused by its
    // length (before its characters are produced, when it is this program's
    // own copy) and refused hears how long it was. No bound by default.
    void setPasteLimit(qsizetype maxChars, std::function<void(qsizetype chars)> refused);
    void deleteSelection();

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    // The view.
    qsizetype firstVisiblePosition() const;
    // Position behind the last line that is shown whole.
    qsizetype lastVisiblePosition() const;
    int columns() const { return m_layout.columns(); }
    int visibleRows() const;
    void scrollLines(int lines); // > 0 towards the end; stops with the end in view
    void ensureVisible(qsizetype pos);
    // In widget coordinates; an empty rect when pos is out of view.
    QRect characterRect(qsizetype pos) const;
    QRect cursorRect() const;
    qsizetype positionAt(const QPoint &point) const;
    // [start, end) of the character (a "\r\n" or a surrogate pair is one), of
    // the screen line and of the paragraph that begins at or holds pos; a
    // line's end lies behind its line break.
    std::pair<qsizetype, qsizetype> characterBounds(qsizetype pos) const;
    std::pair<qsizetype, qsizetype> lineBounds(qsizetype pos) const;
    std::pair<qsizetype, qsizetype> paragraphBounds(qsizetype pos) const;

    // A vertical scroll bar at the right edge; none by default. Moving it is
    // the user's scroll, which decides about following new data.
    void setScrollBarShown(bool shown);
    bool scrollBarShown() const { return m_scrollBar != nullptr; }

    // Following new data, off by default (FollowPolicy).
    QAction *followAction() const { return m_followAction; }
    bool followsNewData() const;

    // Cut, copy, paste, delete and select all.
    QMenu *createStandardContextMenu();
    // Entries shown after the standard ones, behind a separator: following
    // new data first, then the ones added. Their shortcuts work while the
    // area has focus.
    void addContextActions(const QList<QAction *> &actions);
    // The standard entries, a separator and the added entries.
    QMenu *createContextMenu();

    // The part of the text that assistive technology is shown.
    const AccessibleTextWindow &accessibleWindow() const { return m_accessibleWindow; }

    // The dump layout: bytes a row (8, 16, 32), 0 for the pairs. The store
    // stays as it is; only the rows change.
    void setDumpWidth(int bytes);
    int dumpWidth() const { return m_layout.dumpWidth(); }
    // [pos, pos + count) as shown, for saving (the dump's rows in that layout).
    QString shownText(qsizetype pos, qsizetype count) const {
        return m_layout.shownText(pos, count);
    }
    // The selected bytes of dump rows.
    QByteArray selectedBytes() const;
    // The highlight rules' matches are painted with their colours; nullptr
    // for none. The highlighter must outlive the area or be unset.
    void setHighlighter(const ReceiveHighlighter *highlighter) {
        m_highlighter = highlighter;
        update();
    }
    const ReceiveLayout &layout() const { return m_layout; }

    // Heap bytes held by the text, for the benchmarks.
    qsizetype memoryUsed() const { return m_text.bytesUsed(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

Q_SIGNALS:
    void textChanged();
    void cursorPositionChanged();
    void selectionChanged();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void timerEvent(QTimerEvent *e) override;

private:
    using Line = ReceiveLayout::Line;

    QRect textRect() const;
    void updateMetrics();
    const std::vector<Line> &rows() const;
    void invalidateRows() const { m_rowsValid = false; }
    void afterAppend(qsizetype pos, qsizetype count, bool wasVisible);
    void appendHexBytes(QByteArrayView bytes, bool withLeadingBlank);
    // Runs append, which adds to the store at its end, and tells the view
    // and assistive technology.
    void appendToStore(const std::function<void()> &append);
    void afterDataChange(qsizetype pos, qsizetype oldTop);
    void keepTopOnLine(qsizetype changedAt);
    bool touchesView(qsizetype pos) const;
    // Arriving data repaints at most once per screen refresh.
    void scheduleRepaint();
    int frameMs() const;
    // A view that follows new data moves to the end when it is next looked
    // at (a paint, a query, a user's move), not at every burst.
    void settleView();

    // Caret moves.
    void moveCaret(qsizetype pos, bool keepAnchor, bool atLineEnd = false, bool keepColumn = false);
    void moveCaretWithAnchor(qsizetype anchor, qsizetype caret, bool reveal = true);
    qsizetype caretLineStart() const;
    void moveVertically(int lines, bool keepAnchor);
    void ensureCaretVisible();
    void revealLine(qsizetype lineStart);
    void revealEnd();
    void scrollView(int lines);
    bool endInView() const; // the line the text ends on is shown whole
    // After a scroll or caret move of the user's: whether new data is followed.
    void noteUserMove(bool caretMoved);
    bool handleKey(QKeyEvent *e);
    void perform(KeyAction action, bool select);
    qsizetype hitTest(const QPoint &point, bool *atLineEnd) const;
    int rowOf(qsizetype lineStart) const;

    int scrollBarWidth() const;
    void placeScrollBar();
    // Arriving data moves the bar's handle, at most once per screen refresh.
    void scrollBarDataChanged();
    void updateScrollBar();
    void scrollBarAction(int action);

    void paintLine(QPainter &p, const Line &line, int top) const;
    void paintDumpRow(QPainter &p, const Line &row, int top) const;
    QString selectedDumpRows() const;
    void putSelection(QClipboard::Mode mode) const;
    void restartBlink();
    // The clipboard's text, unless it passes the paste bound.
    std::optional<QString> pasteText(QClipboard::Mode mode) const;

    void notifyCaret(qsizetype oldCaret, qsizetype oldAnchor);
    void notifyInserted(qsizetype pos, QStringView text);
    int accessibleOffset(qsizetype pos) const {
        return m_accessibleWindow.offsetOf(pos, m_text.size());
    }
    // What a removal tells assistive technology, read before the text goes.
    QString removalToTell(qsizetype pos, qsizetype count) const;
    void notifyRemoved(qsizetype pos, qsizetype count, const QString &removed);

    ReceiveText m_text;
    mutable ReceiveLayout m_layout{m_text};
    qsizetype m_top = 0; // start of the first line shown
    TextCursor m_cursor;
    bool m_readOnly = false;
    qsizetype m_pasteLimit = -1;
    std::function<void(qsizetype)> m_pasteRefused;

    const ReceiveHighlighter *m_highlighter = nullptr;
    // The matches over what is being painted.
    std::vector<ReceiveHighlighter::Match> m_highlights;
    mutable std::vector<Line> m_rows;
    mutable bool m_rowsValid = false;

    double m_cellWidth = 8;
    int m_lineHeight = 16;
    double m_ascent = 12;

    bool m_caretShown = true;
    QBasicTimer m_blinkTimer;
    QBasicTimer m_dragScrollTimer;
    int m_dragScrollDirection = 0;
    QPoint m_lastMousePos;
    bool m_dragging = false;
    qint64 m_lastDoubleClickMs = -1;
    QPoint m_doubleClickPos;
    int m_wheelRemainder = 0;

    QString m_preedit;
    AccessibleTextWindow m_accessibleWindow;

    QAction *m_followAction = nullptr; // child of this area
    FollowPolicy m_follow;
    bool m_painting = false;
    QBasicTimer m_frameTimer;
    QElapsedTimer m_sincePaint;
    QScrollBar *m_scrollBar = nullptr; // child of this area, when shown
    qsizetype m_barScale = 1;          // positions per step of the bar
    QBasicTimer m_barTimer;
};
