#pragma once

// The send area takes at most kMaxChars characters. A single-line edit lays
// its whole text out again at every key, about 0.2 us a character here: a
// 10 MB paste froze the window for seconds and every key after it for more
// than one. Up to the bound a key stays well under 100 ms; a paste or drop
// that would pass it is refused, and the window tells the user so.

#include <QClipboard>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QMenu;

class SendAreaLimit : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxChars = 131072;

    // refused hears of each refusal, with the characters the text had.
    SendAreaLimit(QLineEdit *edit, std::function<void(qsizetype chars)> refused,
                  QObject *parent = nullptr);

    // The length of what the clipboard holds when it is known without
    // producing the text (a copy of the receive area's); a paste longer than
    // the bound is then refused before the text is made.
    void setHeldLength(std::function<std::optional<qsizetype>(QClipboard::Mode)> heldLength) {
        m_heldLength = std::move(heldLength);
    }

    // The paste entry of the edit's standard context menu goes through the check too.
    void guardMenu(QMenu *menu);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // True when incoming fits in place of the selection; else says so.
    bool admits(qsizetype incomingChars);
    // The same for what mode holds.
    bool admitsClipboard(QClipboard::Mode mode);
    void paste();

    QLineEdit *m_edit;
    std::function<void(qsizetype)> m_refused;
    std::function<std::optional<qsizetype>(QClipboard::Mode)> m_heldLength;
};
