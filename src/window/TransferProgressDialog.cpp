/*
 * Shows a session's progress on a bar of fixed range and times each file separately. The owner
 * calls showProgress() repeatedly; a changed file number restarts the clock behind the rate.
 */
#include "window/TransferProgressDialog.h"

#include "window/TransferTexts.h"

#include <algorithm>

using namespace Qt::StringLiterals;

TransferProgressDialog::TransferProgressDialog(const QString &title, QWidget *parent)
    : QProgressDialog(parent) {
    setObjectName(u"transferProgress"_s);
    setWindowTitle(title);
    setCancelButtonText(tr("取消"));
    setRange(0, 1000);
    setWindowModality(Qt::NonModal);
    // Otherwise the bar would reset and hide itself on reaching its maximum, which happens at the
    // end of each file in a batch.
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    setMinimumWidth(360);
    m_fileClock.start();
}

void TransferProgressDialog::showProgress(const transfer::TransferProgress &progress) {
    if (progress.fileNumber != m_fileNumber) {
        m_fileNumber = progress.fileNumber;
        m_fileClock.start();
    }
    setLabelText(transferProgressText(progress, m_fileClock.elapsed()));
    const qint64 total = progress.bytesTotal;
    // In thousandths: 1536 of 4096 bytes gives 375. An unknown or zero total shows 0, and bytes
    // beyond the total stay at 1000.
    setValue(total > 0 ? int(std::min(progress.bytesDone, total) * 1000 / total) : 0);
    if (!isVisible())
        show();
}
