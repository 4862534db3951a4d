#pragma once

// The window a file transfer shows while it runs: not modal, so the main
// window goes on working (and can close the port); the file, bytes of total,
// rate, retries and time left, and 取消.

#include "transfer/TransferSession.h"

#include <QElapsedTimer>
#include <QProgressDialog>

class TransferProgressDialog : public QProgressDialog {
    Q_OBJECT
public:
    TransferProgressDialog(const QString &title, QWidget *parent);

    // What the session says now; the rate is the current file's.
    void showProgress(const transfer::TransferProgress &progress);

private:
    QElapsedTimer m_fileClock;
    int m_fileNumber = -1;
};
