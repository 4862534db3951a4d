#include "window/StartUp.h"

#include "Module1.h"
#include "port/PortHandlers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace {
// An editable list shows any text; selecting the matching entry as well keeps
// the port list's position, which the open button reads, in step with it.
void showListText(QComboBox *list, const QString &text) {
    list->setCurrentIndex(list->findText(text));
    list->setEditText(text);
}
} // namespace

void runStartUp(const StartUpWidgets &widgets, Module1 &state, PortHandlers &port) {
    showListText(widgets.Combo1, u"COM1"_s);
    showListText(widgets.Combo2, u"9600"_s);
    // The parity list's first entry is no parity, in the window's language.
    showListText(widgets.Combo3, widgets.Combo3->itemText(0));
    showListText(widgets.Combo4, u"8"_s);
    showListText(widgets.Combo5, u"1"_s);
    widgets.Option1->setChecked(true);
    widgets.Option3->setChecked(true);
    widgets.Text3->setText(u"1000"_s);
    state.intSelPort = 0;
    widgets.Check1->setChecked(false);

    if (port.ProbePort(1)) {
        port.showOpen();
        state.strSettings = u"9600,N,8,1"_s;
        state.intOpenPort = 1;
        port.SetupPort(1); // a failure there leaves the port closed and shown so
    } else {
        port.showClosed();
        state.intOpenPort = 0;
    }
    state.intSelPort = 1;
}
