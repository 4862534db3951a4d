#pragma once

// "Kelvora 选项": the options that change what the window does, each off by
// default, and where Kelvora.conf is (with a button that opens its folder).
// The dialog only shows and collects the choices; the caller stores and
// applies them when it is accepted.

#include <QDialog>

class QCheckBox;

struct WindowOptionValues {
    bool resizable = false;        // [window] resizable
    bool scrollBar = false;        // [view] scrollBar
    bool applyListsOnOpen = false; // [port] applyListsOnOpen
    bool restoreLast = false;      // [window] restoreLast
    bool enterSends = false;       // [send] enterSends

    // As Kelvora.conf has them.
    static WindowOptionValues fromConfig();
    // Into Kelvora.conf; false when it could not be written (said on stderr).
    bool save() const;
    bool operator==(const WindowOptionValues &) const = default;
};

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    OptionsDialog(const WindowOptionValues &values, QWidget *parent);

    WindowOptionValues values() const;

private:
    QCheckBox *addEntry(const QString &text, const char *name, bool checked);

    QCheckBox *m_resizable;
    QCheckBox *m_scrollBar;
    QCheckBox *m_applyListsOnOpen;
    QCheckBox *m_restoreLast;
    QCheckBox *m_enterSends;
};
