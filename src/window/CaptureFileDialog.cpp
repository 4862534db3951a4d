#include "window/CaptureFileDialog.h"

#include <QFileInfo>

QString CaptureFileDialog::chosenFile() const {
    return m_typed.isEmpty() ? selectedFiles().value(0) : m_typed;
}

void CaptureFileDialog::accept() {
    const QString suffix = defaultSuffix();
    setDefaultSuffix({});
    const QStringList typed = selectedFiles();
    setDefaultSuffix(suffix);
    m_typed.clear();
    if (typed.size() == 1) {
        const QFileInfo info(typed.constFirst());
        if (info.exists() && !info.isDir() && !info.isFile()) {
            m_typed = typed.constFirst();
            // Past QFileDialog::accept, which refuses what is not a file or folder.
            QDialog::accept(); // NOLINT(bugprone-parent-virtual-call)
            return;
        }
    }
    QFileDialog::accept();
}
