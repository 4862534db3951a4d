/*
 * A 5 ms timer drives all the answering, so dialogs get handled inside their own modal event loops
 * as well as while a test waits. A test arms one answer by the file dialog's object name, and
 * poll() spends it on the first visible match; message boxes need no arming. Each tick deals with
 * at most one dialog, and a dynamic property on the widget marks it as handled.
 */
#include "CaptureDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

using namespace Qt::StringLiterals;

CaptureDialogs::CaptureDialogs(QObject *parent)
    : QObject(parent)
    , m_timer(this) {
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &CaptureDialogs::poll);
    m_timer.start();
}

void CaptureDialogs::answerFileDialog(const QString &dialogName, const QString &path,
                                      const QString &filter) {
    m_dialogName = dialogName;
    m_path = path;
    m_filter = filter;
    m_cancel = false;
}

void CaptureDialogs::cancelFileDialog(const QString &dialogName) {
    m_dialogName = dialogName;
    m_cancel = true;
}

void CaptureDialogs::poll() {
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets) {
        // The mark is set before any click, since a clicked dialog may still be visible at a later
        // tick and would otherwise be answered or recorded twice.
        if (!w->isVisible() || w->property("kelvoraAnswered").toBool())
            continue;
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            box->setProperty("kelvoraAnswered", true);
            // Any box with a Yes button is answered here, so its text never reaches m_messages and
            // m_onMessage does not run.
            if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
                yes->click(); // replace the existing file
                return;
            }
            if (box->windowTitle() == u"Kelvora"_s) {
                m_messages.append(box->text());
                if (m_onMessage)
                    m_onMessage();
            }
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
            return;
        }
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog || m_dialogName.isEmpty() || dialog->objectName() != m_dialogName)
            continue;
        dialog->setProperty("kelvoraAnswered", true);
        // Clearing the name makes the answer single-use: another dialog of that name stays open
        // until it is armed again.
        m_dialogName.clear();
        ++m_answered;
        if (m_cancel) {
            dialog->reject();
            return;
        }
        if (!m_filter.isEmpty())
            dialog->selectNameFilter(m_filter);
        dialog->selectFile(m_path);
        // selectFile() leaves the name field alone while it has the focus,
        // which it may have by now: type the name as a user would.
        if (auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s))
            name->setText(QFileInfo(m_path).fileName());
        // Queued: accepting may ask about replacing, in a box that this
        // timer must be free to answer.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return;
    }
}
