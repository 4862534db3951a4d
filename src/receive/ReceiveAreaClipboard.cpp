// Text1's copy, cut and paste (through ReceiveClipboard) and the paste bound.

#include "ReceiveArea.h"

#include "ReceiveClipboard.h"

using namespace Qt::StringLiterals;

void ReceiveArea::copy() const {
    if (hasSelection())
        putSelection(QClipboard::Clipboard);
}

void ReceiveArea::cut() {
    if (m_readOnly || !hasSelection())
        return;
    // The copy has to come first, since it reads the text that deleteSelection removes.
    copy();
    deleteSelection();
}

void ReceiveArea::setPasteLimit(qsizetype maxChars, std::function<void(qsizetype chars)> refused) {
    m_pasteLimit = maxChars;
    m_pasteRefused = std::move(refused);
}

// A negative limit means no bound. The length known beforehand is tested first, so an oversized
// copy is refused before its text is asked for; the text itself is tested again afterwards. With a
// limit of 100, a text of 100 passes and one of 101 calls the refused handler and gives nullopt.
std::optional<QString> ReceiveArea::pasteText(QClipboard::Mode mode) const {
    const auto refuse = [this](qsizetype chars) {
        if (m_pasteRefused)
            m_pasteRefused(chars);
    };
    if (m_pasteLimit >= 0) {
        const std::optional<qsizetype> held = ReceiveClipboard::heldLength(mode);
        if (held && *held > m_pasteLimit) {
            refuse(*held);
            return std::nullopt;
        }
    }
    QString text = ReceiveClipboard::text(mode);
    if (m_pasteLimit >= 0 && text.size() > m_pasteLimit) {
        refuse(text.size());
        return std::nullopt;
    }
    return text;
}

void ReceiveArea::paste() {
    if (m_readOnly)
        return;
    const std::optional<QString> text = pasteText(QClipboard::Clipboard);
    // An empty paste is dropped here, as replacing with it would delete the selection.
    if (text && !text->isEmpty())
        replace(selectionStart(), selectionEnd(), *text);
}

void ReceiveArea::deleteSelection() {
    if (!m_readOnly && hasSelection())
        replace(selectionStart(), selectionEnd(), {});
}
