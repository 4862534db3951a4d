#pragma once

// What assistive technology sees of the receive area: an editable multi-line
// text with a caret and a selection, read and edited as Qt's own text boxes
// are.

#include <QAccessibleWidget>

class AccessibleTextWindow;
class ReceiveArea;

// Registers the factory once; every ReceiveArea calls it.
void installReceiveAreaAccessibility();

class ReceiveAreaAccessible : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
public:
    explicit ReceiveAreaAccessible(ReceiveArea *area);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString &text) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    ReceiveArea *area() const;
    // Offsets count in the window of the text shown (AccessibleTextWindow).
    const AccessibleTextWindow &textWindow() const;
    int offsetOf(qsizetype pos) const;
    qsizetype positionOf(int offset) const;
    // [start, end) of the piece of the given kind that holds offset.
    std::pair<qsizetype, qsizetype> pieceAt(qsizetype offset,
                                            QAccessible::TextBoundaryType type) const;
};
