#pragma once

// The options of "Kelvora 选项" applied to the window: "选项(&O)…" in the
// context menus of Text1, Text2 and the port group opens the dialog, and on
// OK the choices are stored in Kelvora.conf and applied at once. Each is off
// by default, and while one is off the window does what it always did:
// - a window that grows ([window] resizable): Text1 takes the extra width
//   and height, Text2 the extra width, Label10 stays at the bottom right;
//   Frame3 goes down with Text2, beside it as before, since Text1 reaches
//   over Frame3's right part once it grows down; the size and place are
//   kept at exit;
// - Text1's scroll bar ([view] scrollBar);
// - the lists applied by the open button and reconnecting
//   ([port] applyListsOnOpen, done in port/);
// - the port, the settings, both modes, the period and Text2's text kept at
//   exit and at each pick, and restored at start-up ([window] restoreLast);
// - Enter in Text2 clicks Command2 ([send] enterSends).

#include "window/OptionsDialog.h"

#include <QObject>
#include <QRect>
#include <QString>

struct Module1;
class PortComboBox;
class PortHandlers;
class PortMenu;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class ReceiveArea;
class SendActions;
class SerialControl;

struct WindowOptionWidgets {
    QWidget *window = nullptr;
    ReceiveArea *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QLabel *Label10 = nullptr;
    QWidget *Frame3 = nullptr;
    PortComboBox *Combo1 = nullptr;
    QComboBox *Combo2 = nullptr;
    QComboBox *Combo3 = nullptr;
    QComboBox *Combo4 = nullptr;
    QComboBox *Combo5 = nullptr;
    QRadioButton *Option1 = nullptr; // hex display
    QRadioButton *Option2 = nullptr;
    QRadioButton *Option3 = nullptr; // hex send
    QRadioButton *Option4 = nullptr;
    QCheckBox *Check1 = nullptr;
    QLineEdit *Text3 = nullptr;
    QPushButton *Command2 = nullptr;
};

class WindowOptions : public QObject {
    Q_OBJECT
public:
    // Reads the options from Kelvora.conf and applies them; puts the entry
    // into the three menus.
    WindowOptions(const WindowOptionWidgets &widgets, Module1 &state, SerialControl &comm,
                  PortHandlers &port, SendActions &sendActions, PortMenu &portMenu);

    // The window's size when it does not grow, and its smallest when it does.
    static constexpr QSize kFixedSize{702, 411};
    // Longer texts of Text2 are not kept (Kelvora.conf stays small).
    static constexpr qsizetype kMaxKeptSendText = 4096;

    WindowOptionValues values() const { return m_values; }
    // Stores and applies.
    void setValues(const WindowOptionValues &values);
    QAction *optionsAction() const { return m_action; }
    // The modal dialog; applies on OK.
    void openDialog();

    // With [window] restoreLast on: start-up with the kept port and settings
    // instead of COM1 at 9600 (true); otherwise false and nothing done.
    bool restoreAtStart();
    // What the lamp's tooltip says while the lists differ from the settings
    // in effect; nothing when the open button applies them.
    QString listsNote(bool listsDiffer) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyResizable(bool on);
    void placeGrowingControls();
    void keepPort();
    void keepAll();

    WindowOptionWidgets m_w;
    Module1 &m_state;
    SerialControl &m_comm;
    PortHandlers &m_port;
    QAction *m_action;
    WindowOptionValues m_values;
    bool m_applied = false;
    // The form's places of the controls that grow or move.
    QRect m_text1Rect;
    QRect m_text2Rect;
    QRect m_label10Rect;
    QRect m_frame3Rect;
};
